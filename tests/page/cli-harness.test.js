// The page on the real command dispatcher (tidewell-cli) and a generated sample environment:
// the flows as they run in the program, with only windows and file dialogs stood in for.
// Flows whose commands the dispatcher doesn't have yet are skipped with that reason.

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  cliBuilt, cliHasCommand, cliOptions, cliPath, invokeCli, sampleEnvironment, temporaryDesktopUser,
} from './support/cli-shell.js';
import { openUi } from './support/ui.js';

const notBuilt = !cliBuilt && `${cliPath} is not built`;
const missing = async (...names) => {
  for (const name of names) {
    if (!(await cliHasCommand(name))) return `tidewell-cli has no ${name} yet`;
  }
  return false;
};
const backupMissing = await missing('create_backup');
const inspectMissing = await missing('read_backup_info');
const restoreMissing = await missing('create_backup', 'read_backup_info', 'execute_restore');
const associationMissing = await missing('bind_qvl_extension', 'unbind_qvl_extension', 'check_qvl_extension_binding');

function statsText(stats) {
  return {
    '#val-plugins': `${stats.plugins_count} 个第三方插件`,
    '#val-shortcuts': `${stats.shortcuts_count} 个系统快捷键`,
    '#val-env': stats.env_count > 0 ? `系统设置 + ${stats.env_count} 个模板/样式` : '系统设置',
    '#val-size': `约 ${stats.total_mb} MB`,
  };
}

describe('page on the real dispatcher', { skip: notBuilt, timeout: 600_000 }, () => {
  test('start-up reads the real version and finds the sample versions, newest first', async (t) => {
    const { env } = await sampleEnvironment(t);
    const ui = await openUi(t, cliOptions({ env }));
    const version = (await invokeCli('get_app_version', {})).value;
    await ui.expectText('#about-version', `版本 ${version}`);
    await ui.page.waitForSelector('#su-version-dropdown .select-option', { state: 'attached' });
    const versions = (await invokeCli('detect_su_versions', {}, { env })).value;
    assert.ok(versions.length >= 2, `sample versions ${versions}`);
    assert.deepEqual(await ui.page.$$eval('#restore-su-dropdown .select-option', (o) => o.map((e) => e.textContent)),
      versions.map((v) => `SketchUp ${v}`));
  });

  test('an environment without SketchUp reads as such', async (t) => {
    const { root } = await sampleEnvironment(t);
    const empty = path.join(root, 'empty');
    await fs.mkdir(empty);
    const ui = await openUi(t, cliOptions({ env: { APPDATA: empty, LOCALAPPDATA: empty } }));
    await ui.expectText('#su-version-text', '未侦测到 SketchUp 环境');
    await ui.expectText('#val-size', '0 MB');
  });

  test('statistics on the backup screen are the dispatcher\'s, for every switch change', async (t) => {
    const { env } = await sampleEnvironment(t);
    const ui = await openUi(t, cliOptions({ env }));
    await ui.click('#home-backup');
    await ui.pickVersion('backup', '2024');
    const all = (await invokeCli('calculate_env_size',
      { suVersion: '2024', backupPlugins: true, backupShortcuts: true, backupEnv: true }, { env })).value;
    assert.ok(all.plugins_count > 0 && all.shortcuts_count > 0 && all.env_count > 0, JSON.stringify(all));
    for (const [selector, text] of Object.entries(statsText(all))) await ui.expectText(selector, text);

    await ui.click('label:has(#backup-plugins)');
    const noPlugins = (await invokeCli('calculate_env_size',
      { suVersion: '2024', backupPlugins: false, backupShortcuts: true, backupEnv: true }, { env })).value;
    await ui.expectVisible('#item-plugins', false);
    await ui.expectText('#val-size', statsText(noPlugins)['#val-size']);
  });

  test('a backup writes the archive the page asked for and reveals nothing by itself', { skip: backupMissing }, async (t) => {
    const { root, env } = await sampleEnvironment(t);
    const target = path.join(root, 'MyBackup_SU2024.qvl');
    const ui = await openUi(t, cliOptions({ env, script: { 'dialog.save': { result: target } } }));
    await ui.click('#home-backup');
    await ui.pickVersion('backup', '2024');
    await ui.page.waitForFunction(() => document.querySelector('#val-plugins').textContent.endsWith('个第三方插件'));
    await ui.click('#start-backup-btn');
    await ui.expectText('#start-backup-btn', '✅ 备份创建成功');
    await ui.expectText('#backup-result-msg', `已保存至: ${target}`);
    assert.ok((await fs.stat(target)).size > 0);
  });

  test('a backup into a folder that is a file fails with the dispatcher\'s message under the button', { skip: backupMissing }, async (t) => {
    const { root, env } = await sampleEnvironment(t);
    const blocker = path.join(root, 'not-a-folder');
    await fs.writeFile(blocker, 'x');
    const ui = await openUi(t, cliOptions({ env, script: { 'dialog.save': { result: path.join(blocker, 'b.qvl') } } }));
    await ui.click('#home-backup');
    await ui.pickVersion('backup', '2024');
    await ui.click('#start-backup-btn');
    await ui.page.waitForFunction(() => document.querySelector('#backup-result-msg').textContent.startsWith('❌ 备份失败: '));
    await ui.expectText('#start-backup-btn', '创建环境备份');
    await fs.access(path.join(blocker, 'b.qvl')).then(() => assert.fail('archive written through a file'), () => {});
  });

  test('an archive that is not a ZIP file shows the dispatcher\'s reason', { skip: inspectMissing }, async (t) => {
    const { root, env } = await sampleEnvironment(t);
    const fake = path.join(root, 'notes.qvl');
    await fs.writeFile(fake, 'plain text, not an archive');
    const ui = await openUi(t, cliOptions({ env, commandLine: ['--restore', fake] }));
    await ui.expectText('#info-os', '❌ 解析失败');
    assert.match(await ui.text('#info-desc'), /^不是有效的压缩包格式: /);
  });

  test('back up 2024, open the archive from the command line and restore it into 2025', { skip: restoreMissing }, async (t) => {
    const { root, env } = await sampleEnvironment(t);
    const archive = path.join(root, 'carry.qvl');
    const made = await invokeCli('create_backup', {
      suVersion: '2024', backupPlugins: true, backupShortcuts: true, backupEnv: true, desc: '迁移到 2025',
      outputPath: archive, creatorVersion: '0.5.7', useCompression: true, pluginsCount: 4, shortcutsCount: 12, envCount: 4,
    }, { env });
    assert.ok(made.ok, made.value);

    const ui = await openUi(t, cliOptions({ env, commandLine: ['--restore', archive, '2025'] }));
    await ui.page.waitForSelector('#panel-quick-restore.active');
    await ui.expectText('#qr-info-os', '环境同步工具 0.5.7');
    await ui.expectText('#qr-info-plugins-count', '4 个');
    await ui.click('#qr-start-btn');
    // Two real commands run first (each a process of its own), slower than a scripted answer.
    await ui.page.waitForFunction(() => !document.getElementById('qr-start-btn').hasAttribute('aria-busy')
      && document.getElementById('qr-start-btn').textContent !== '正在检测系统环境...', null, { polling: 50, timeout: 30_000 });
    await ui.expectText('#qr-start-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    assert.deepEqual(await ui.messages(), []);
  });

  test('the settings button registers the program for .qvl files and takes it back', { skip: associationMissing }, async (t) => {
    const user = await temporaryDesktopUser(t);
    const ui = await openUi(t, { ...cliOptions(user), clock: new Date('2026-01-14T10:00:00+08:00') });
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.expectText('#btn-bind-env', '设为 .qvl 默认打开程序');
    await ui.page.waitForFunction(() => document.getElementById('btn-bind-env').dataset.bound === 'false');

    await ui.click('#btn-bind-env');
    await ui.expectText('#btn-bind-env', '✅ 部署完成');
    await ui.page.clock.runFor(2000);
    await ui.expectText('#btn-bind-env', '取消设置 .qvl 默认打开程序');

    await ui.click('#btn-bind-env');
    await ui.expectText('#btn-bind-env', '✅ 已取消关联');
    await ui.page.clock.runFor(2000);
    await ui.expectText('#btn-bind-env', '设为 .qvl 默认打开程序');
    assert.deepEqual(await ui.messages(), []);
  });
});
