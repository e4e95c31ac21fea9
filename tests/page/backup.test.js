// The backup screen: version detection for both lists, the drop-up rule, statistics,
// writing an archive with its progress, failure and reset, and revealing the file.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kStart = new Date('2026-01-14T10:00:00+08:00');
const kSavePath = '/home/u/备份/MyBackup_SU2024_260114.qvl';
const kCells = ['#item-plugins', '#item-shortcuts', '#item-env', '#item-size'];

async function visibleCells(ui) {
  const shown = [];
  for (const cell of kCells) if (await ui.page.isVisible(cell)) shown.push(cell);
  return shown;
}

async function openBackupWith2024(t, options = {}) {
  const ui = await openUi(t, options);
  await ui.click('#home-backup');
  await ui.pickVersion('backup', '2024');
  await ui.waitForCall('calculate_env_size');
  return ui;
}

describe('version detection', { timeout: 600_000 }, () => {
  test('fills both lists in the detected order and preselects nothing', async (t) => {
    const ui = await openUi(t);
    await ui.waitForCall('detect_su_versions');
    for (const list of ['#su-version-dropdown', '#restore-su-dropdown']) {
      assert.deepEqual(await ui.page.$$eval(`${list} .select-option`, (o) => o.map((e) => e.textContent)),
        ['SketchUp 2024', 'SketchUp 2023']);
    }
    await ui.expectText('#su-version-text', '选择 SketchUp 版本...');
    await ui.expectText('#restore-su-text', '选择 SketchUp 版本...');
    assert.equal(await ui.isDisabled('#start-backup-btn'), true);
    assert.equal(await ui.isDisabled('#start-restore-btn'), true);
    assert.equal((await ui.calls('calculate_env_size')).length, 0);
    for (const cell of ['#val-plugins', '#val-shortcuts', '#val-env', '#val-size']) {
      await ui.expectText(cell, '待选择版本');
    }
  });

  const cases = [
    {
      name: 'no SketchUp installed',
      answer: { result: [] },
      listText: '未侦测到 SketchUp 环境',
      values: { '#val-plugins': '无数据', '#val-shortcuts': '无数据', '#val-env': '无数据', '#val-size': '0 MB' },
    },
    {
      name: 'detection fails',
      answer: { error: '读取目录失败' },
      listText: '读取失败',
      // No cell keeps saying it is still detecting.
      values: { '#val-plugins': '无法检测', '#val-shortcuts': '无法检测', '#val-env': '无法检测', '#val-size': '无法检测' },
      console: '检测版本失败:',
    },
  ];
  for (const c of cases) {
    test(`${c.name}: both boxes say so, no backup or restore can start, the vendor link still works`, async (t) => {
      const ui = await openUi(t, { script: { detect_su_versions: c.answer } });
      await ui.expectText('#su-version-text', c.listText);
      await ui.expectText('#restore-su-text', c.listText);
      for (const [selector, text] of Object.entries(c.values)) await ui.expectText(selector, text);
      if (c.console) await ui.waitForConsole(c.console);
      assert.equal(await ui.isDisabled('#start-backup-btn'), true);
      assert.equal(await ui.isDisabled('#start-restore-btn'), true);

      await ui.page.evaluate(() => openModal('about-modal'));
      await ui.click('#about-website');
      assert.deepEqual(await ui.waitForCall('opener.openUrl'), { url: 'https://tidewell.example/' });
    });
  }
});

describe('version list', { timeout: 600_000 }, () => {
  test('opens upward exactly when less than 160 px are free below its box', async (t) => {
    const ui = await openUi(t);
    await ui.click('#home-backup');
    await ui.waitForCall('detect_su_versions');
    await ui.settle();
    const bottom = await ui.page.$eval('#su-version-display', (e) => e.getBoundingClientRect().bottom);

    for (const [free, dropUp] of [[200, false], [160, false], [159, true]]) {
      await ui.page.setViewportSize({ width: 860, height: Math.round(bottom) + free });
      await ui.click('#su-version-display');
      await ui.expectVisible('#su-version-dropdown');
      assert.equal(await ui.page.$eval('#su-version-dropdown', (e) => e.classList.contains('drop-up')), dropUp,
        `${free} px free`);
      const list = await ui.page.$eval('#su-version-dropdown', (e) => e.getBoundingClientRect());
      assert.equal(list.bottom <= bottom, dropUp, 'the list lies above the box when dropping up');
      await ui.page.mouse.click(848, 46); // beside the cards: any other click closes the list
      await ui.expectVisible('#su-version-dropdown', false);
    }
  });

  test('the restore list, low in the window once an archive is shown, opens upward', async (t) => {
    const ui = await openUi(t, {
      script: { 'dialog.open': { result: '/a.qvl' }, read_backup_info: { result: { engine: 'v2', data: {} } } },
    });
    await ui.click('#home-restore');
    await ui.click('#restore-su-display');
    assert.equal(await ui.page.$eval('#restore-su-dropdown', (e) => e.classList.contains('drop-up')), false);
    await ui.click('#restore-file-display');
    await ui.expectVisible('#backup-info-card');
    await ui.click('#restore-su-display');
    assert.equal(await ui.page.$eval('#restore-su-dropdown', (e) => e.classList.contains('drop-up')), true);
  });
});

describe('statistics', { timeout: 600_000 }, () => {
  test('follow the chosen version and switches; cells of parts switched off leave the row', async (t) => {
    const ui = await openBackupWith2024(t, {
      script: { calculate_env_size: { result: { env_count: 3, plugins_count: 5, shortcuts_count: 12, total_mb: 4.0 } } },
    });
    assert.deepEqual(await ui.waitForCall('calculate_env_size'),
      { suVersion: '2024', backupPlugins: true, backupShortcuts: true, backupEnv: true });
    await ui.expectText('#su-version-text', 'SketchUp 2024');
    await ui.expectText('#val-plugins', '5 个第三方插件');
    await ui.expectText('#val-shortcuts', '12 个系统快捷键');
    await ui.expectText('#val-env', '系统设置 + 3 个模板/样式');
    await ui.expectText('#val-size', '约 4 MB');
    assert.equal(await ui.isDisabled('#start-backup-btn'), false);

    await ui.click('label:has(#backup-env)');
    assert.deepEqual(await ui.waitForCall('calculate_env_size', 2),
      { suVersion: '2024', backupPlugins: true, backupShortcuts: true, backupEnv: false });
    await ui.expectVisible('#item-env', false);
    assert.deepEqual(await visibleCells(ui), ['#item-plugins', '#item-shortcuts', '#item-size']);
    const widths = await ui.page.$$eval('.result-item', (cells) =>
      cells.filter((c) => c.offsetParent).map((c) => Math.round(c.getBoundingClientRect().width)));
    assert.equal(new Set(widths).size, 1, `equal widths: ${widths}`);

    await ui.click('label:has(#backup-plugins)');
    await ui.click('label:has(#backup-shortcuts)');
    await ui.waitForCall('calculate_env_size', 4);
    await ui.expectVisible('#item-size', false);
    assert.deepEqual(await visibleCells(ui), []);
  });

  test('an environment count of 0 shows the preferences alone; missing counts read 0', async (t) => {
    const ui = await openBackupWith2024(t, {
      script: { calculate_env_size: { result: { env_count: 0, total_mb: 0.0 } } },
    });
    await ui.expectText('#val-env', '系统设置');
    await ui.expectText('#val-plugins', '0 个第三方插件');
    await ui.expectText('#val-size', '约 0 MB');
  });

  test('a failure shows 读取失败 in every cell and keeps which cells are shown', async (t) => {
    const ui = await openBackupWith2024(t);
    await ui.expectText('#val-plugins', '5 个第三方插件');
    await ui.answer('calculate_env_size', { error: '无法定位 SU Roaming 目录' });
    await ui.click('label:has(#backup-env)');
    for (const value of ['#val-plugins', '#val-shortcuts', '#val-env', '#val-size']) {
      await ui.expectText(value, '读取失败');
    }
    assert.deepEqual(await visibleCells(ui), kCells);
  });
});

describe('backup', { timeout: 600_000 }, () => {
  test('asks where to save, animates, sends the last statistics and shows where it saved', async (t) => {
    const ui = await openBackupWith2024(t, {
      clock: kStart,
      script: { 'dialog.save': { result: kSavePath }, create_backup: { result: '备份创建成功！', hold: true } },
    });
    await ui.expectText('#val-plugins', '5 个第三方插件');
    await ui.click('#start-backup-btn');

    assert.deepEqual(await ui.waitForCall('dialog.save'), {
      filters: [{ name: 'Quorvel Backup', extensions: ['qvl'] }],
      defaultPath: 'MyBackup_SU2024_260114.qvl',
    });
    assert.deepEqual(await ui.waitForCall('create_backup'), {
      suVersion: '2024',
      backupPlugins: true,
      backupShortcuts: true,
      backupEnv: true,
      desc: '',
      outputPath: kSavePath,
      creatorVersion: '0.5.7',
      useCompression: false,
      pluginsCount: 5,
      shortcutsCount: 12,
      envCount: 3,
    });
    await ui.expectText('#start-backup-btn', '正在封装环境数据...');
    assert.equal(await ui.isDisabled('#start-backup-btn'), true);

    // Each 150 ms the fill grows by 5 to 19 points, and stops at 85 %.
    assert.equal(await ui.progress('#start-backup-btn'), '0%');
    await ui.page.clock.runFor(150);
    const first = parseInt(await ui.progress('#start-backup-btn'), 10);
    assert.ok(first >= 5 && first < 20, `first step ${first}`);
    await ui.page.clock.runFor(5000);
    assert.equal(await ui.progress('#start-backup-btn'), '85%');

    await ui.release('create_backup');
    await ui.expectText('#start-backup-btn', '✅ 备份创建成功');
    assert.equal(await ui.progress('#start-backup-btn'), '100%');
    assert.equal(await ui.page.$eval('#start-backup-btn', (b) => b.classList.contains('success')), true);
    assert.equal(await ui.isDisabled('#start-backup-btn'), true);
    await ui.expectText('#backup-result-msg', `已保存至: ${kSavePath}`);

    await ui.click('.saved-path-link');
    assert.deepEqual(await ui.waitForCall('show_in_folder'), { path: kSavePath });
  });

  test(
      'the fill follows the real progress once it is reported, never moving backwards',
      async (t) => {
        const ui = await openBackupWith2024(t, {
          clock: kStart,
          script: {
            'dialog.save': {result: kSavePath},
            create_backup: {result: '备份创建成功！', hold: true}
          },
        });
        await ui.click('#start-backup-btn');
        await ui.waitForCall('create_backup');
        const report = (detail) => ui.page.evaluate((d) => {
          window.dispatchEvent(new CustomEvent('tidewell:progress', {detail: d}));
        }, {
          entriesDone: 0,
          entriesTotal: 10,
          bytesDone: 0,
          bytesTotal: 0,
          command: 'create_backup',
          ...detail
        });
        const fill = async () => parseInt(await ui.progress('#start-backup-btn'), 10);

        await ui.page.clock.runFor(600);  // four animation steps of 5 to 19 points
        const animated = await fill();
        assert.ok(animated >= 20 && animated <= 76, `animated to ${animated}`);
        await report({bytesDone: 1, bytesTotal: 100});
        assert.equal(await fill(), animated, 'a lower report leaves the fill where it was');
        await ui.page.clock.runFor(3000);
        assert.equal(await fill(), animated, 'the animation stops at the first report');

        await report({command: 'execute_restore', bytesDone: 90, bytesTotal: 100});
        assert.equal(await fill(), animated, 'another command\'s progress is not this one\'s');
        // Above anything the animation can have reached.
        await report({bytesDone: 80, bytesTotal: 100});
        assert.equal(await fill(), 80);
        await report({entriesDone: 9});  // no bytes to count: the entries count
        assert.equal(await fill(), 90);
        await report({bytesDone: 100, bytesTotal: 100});
        assert.equal(await fill(), 99, 'full only when the backup answers');

        await ui.release('create_backup');
        await ui.expectText('#start-backup-btn', '✅ 备份创建成功');
        assert.equal(await fill(), 100);
        await report({bytesDone: 5, bytesTotal: 100});
        assert.equal(await fill(), 100, 'reports after the answer change nothing');
      });

  test('sends the note as typed, the session compression switch and the counts of the last statistics applied', async (t) => {
    const ui = await openBackupWith2024(t, {
      script: { 'dialog.save': { result: kSavePath }, create_backup: { result: 'ok' } },
    });
    await ui.expectText('#val-plugins', '5 个第三方插件');
    await ui.answer('calculate_env_size', { error: 'broken' });
    await ui.click('label:has(#backup-env)');
    await ui.expectText('#val-size', '读取失败');

    await ui.page.fill('#backup-desc', '第一行\n  <b>第二行</b>  ');
    await ui.click('label:has(#session-compression)');
    await ui.click('#start-backup-btn');
    const args = await ui.waitForCall('create_backup');
    assert.equal(args.desc, '第一行\n  <b>第二行</b>  ');
    assert.equal(args.useCompression, true);
    assert.equal(args.backupEnv, false);
    assert.deepEqual([args.pluginsCount, args.shortcutsCount, args.envCount], [5, 12, 3]);
    assert.equal((await ui.storage())['qvl-compression'], 'false');
  });

  test('a failure shows the error under a ready button whose fill stays empty', async (t) => {
    const ui = await openBackupWith2024(t, {
      clock: kStart,
      script: {
        'dialog.save': { result: kSavePath },
        create_backup: { error: '写入压缩包失败: i/o error: No space left on device (os error 28)', hold: true },
      },
    });
    await ui.click('#start-backup-btn');
    await ui.waitForHeld('create_backup');
    await ui.page.clock.runFor(600);
    await ui.release('create_backup');

    await ui.expectText('#backup-result-msg', '❌ 备份失败: 写入压缩包失败: i/o error: No space left on device (os error 28)');
    assert.equal(await ui.style('#backup-result-msg', 'color'), 'rgb(255, 77, 79)');
    await ui.expectText('#start-backup-btn', '创建环境备份');
    assert.equal(await ui.isDisabled('#start-backup-btn'), false);
    await ui.page.clock.runFor(3000);
    assert.equal(await ui.progress('#start-backup-btn'), '0%');
  });

  test('cancelling the save dialog changes nothing', async (t) => {
    const ui = await openBackupWith2024(t, { script: { 'dialog.save': { result: null } } });
    await ui.click('#start-backup-btn');
    await ui.waitForCall('dialog.save');
    await ui.expectText('#start-backup-btn', '创建环境备份');
    assert.equal(await ui.isDisabled('#start-backup-btn'), false);
    assert.equal((await ui.calls('create_backup')).length, 0);
  });

  test('with every part switched off the button asks for a part instead of a file', async (t) => {
    const ui = await openBackupWith2024(t);
    for (const id of ['backup-plugins', 'backup-shortcuts', 'backup-env']) await ui.click(`label:has(#${id})`);
    await ui.click('#start-backup-btn');
    assert.equal(await ui.waitForAlert(), '请至少选择一项需要备份的内容！');
    assert.equal((await ui.calls('dialog.save')).length, 0);
  });

  test('after a success, leaving and re-entering, a new version or a switch makes the button ready; the note and compression do not', async (t) => {
    const ui = await openBackupWith2024(t, {
      script: { 'dialog.save': { result: kSavePath }, create_backup: { result: 'ok' } },
    });
    const succeed = async () => {
      await ui.click('#start-backup-btn');
      await ui.expectText('#start-backup-btn', '✅ 备份创建成功');
    };
    const expectReady = async (why) => {
      await ui.expectText('#start-backup-btn', '创建环境备份');
      assert.equal(await ui.isDisabled('#start-backup-btn'), false, why);
      assert.equal(await ui.progress('#start-backup-btn'), '0%', why);
      await ui.expectVisible('#backup-result-msg', false);
    };

    await succeed();
    await ui.page.fill('#backup-desc', 'edited');
    await ui.click('label:has(#session-compression)');
    await ui.expectText('#start-backup-btn', '✅ 备份创建成功');

    await ui.click('#panel-backup .back-btn');
    await ui.click('#home-backup');
    await expectReady('panel entered');
    await ui.expectText('#su-version-text', 'SketchUp 2024');
    assert.equal(await ui.page.inputValue('#backup-desc'), 'edited');
    assert.equal(await ui.isChecked('#session-compression'), true);

    await succeed();
    await ui.pickVersion('backup', '2023');
    await expectReady('version changed');

    await succeed();
    await ui.click('label:has(#backup-plugins)');
    await expectReady('switch changed');
  });

  test('a failing reveal is only logged', async (t) => {
    const ui = await openBackupWith2024(t, {
      script: { 'dialog.save': { result: kSavePath }, create_backup: { result: 'ok' }, show_in_folder: { error: 'no file manager' } },
    });
    await ui.click('#start-backup-btn');
    await ui.click('.saved-path-link');
    await ui.waitForConsole('无法打开文件夹:');
    assert.deepEqual(await ui.messages(), []);
  });

  test('the creator version is 1.0.0 when the program version could not be read', async (t) => {
    const ui = await openBackupWith2024(t, {
      script: { get_app_version: { error: 'broken' }, 'dialog.save': { result: kSavePath }, create_backup: { result: 'ok' } },
    });
    await ui.click('#start-backup-btn');
    assert.equal((await ui.waitForCall('create_backup')).creatorVersion, '1.0.0');
  });
});
