// The restore and quick-restore screens: archive details for v2, v1 and unreadable archives,
// the command-line modes, and the shared restore flow with its safety backup, the
// SketchUp-running and locked-folder dialogs and every failure.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kStart = new Date('2026-01-14T10:00:00+08:00');
const kArchive = '/home/u/Downloads/MyBackup_SU2024_260110.qvl';
const kProgram = '/opt/tidewell/tidewell';

function manifest(overrides = {}, payload = {}) {
  return {
    engine: 'v2',
    data: {
      created_at: '2026-01-10T23:30:00+00:00',
      creator: 'Quorvel Sync',
      creator_version: '0.5.7',
      description: '办公室电脑的环境',
      payload: {
        env_count: 4, has_env: true, has_plugins: true, has_shortcuts: true,
        plugins_count: 7, shortcuts_count: 30, ...payload,
      },
      su_version: '2024',
      version: '1.0',
      ...overrides,
    },
  };
}

const kDetails = ['#info-os', '#info-version', '#info-time', '#info-plugins-count',
  '#info-shortcuts-count', '#info-env-count', '#info-desc'];

async function details(ui) {
  const shown = {};
  for (const selector of kDetails) shown[selector] = await ui.text(selector);
  return shown;
}

async function partState(ui, part) {
  return {
    checked: await ui.isChecked(`#restore-${part}`),
    disabled: await ui.isDisabled(`#restore-${part}`),
    cellOpacity: await ui.page.$eval(`#info-item-${part}`, (e) => e.style.opacity),
  };
}

/** Restore screen with an archive chosen and version 2024 picked. */
async function openRestoreReady(t, options = {}) {
  const ui = await openUi(t, {
    ...options,
    script: {
      'dialog.open': { result: kArchive },
      read_backup_info: { result: manifest() },
      check_su_running: { result: false },
      execute_restore: { result: '环境部署完毕' },
      ...options.script,
    },
  });
  await ui.click('#home-restore');
  await ui.click('#restore-file-display');
  await ui.expectText('#info-os', '环境同步工具 0.5.7');
  await ui.pickVersion('restore', '2024');
  return ui;
}

describe('archive details on the restore screen', { timeout: 600_000 }, () => {
  test('choosing an archive asks the open dialog, shows the path and the manifest', async (t) => {
    const ui = await openUi(t, {
      script: { 'dialog.open': { result: kArchive }, read_backup_info: { result: manifest() } },
    });
    await ui.click('#home-restore');
    await ui.expectVisible('#backup-info-card', false);
    await ui.click('#restore-file-display');
    assert.deepEqual(await ui.waitForCall('dialog.open'),
      { title: '选择环境备份存档', filters: [{ name: 'Quorvel Backup', extensions: ['qvl'] }], multiple: false });
    assert.deepEqual(await ui.waitForCall('read_backup_info'), { filePath: kArchive });
    await ui.expectText('#info-os', '环境同步工具 0.5.7');
    assert.deepEqual(await details(ui), {
      '#info-os': '环境同步工具 0.5.7',
      '#info-version': 'SketchUp 2024',
      '#info-time': '2026-01-11', // 23:30 UTC is the next morning in Shanghai
      '#info-plugins-count': '7 个第三方插件',
      '#info-shortcuts-count': '30 个系统快捷键',
      '#info-env-count': '系统设置 + 4 个模板/样式',
      '#info-desc': '办公室电脑的环境',
    });
    await ui.expectText('#restore-file-text', kArchive);
    assert.equal(await ui.page.getAttribute('#restore-file-text', 'title'), kArchive);
    assert.equal(await ui.isDisabled('#start-restore-btn'), true, 'no target version yet');
  });

  test('cancelling the open dialog changes nothing', async (t) => {
    const ui = await openUi(t, { script: { 'dialog.open': { result: null } } });
    await ui.click('#home-restore');
    await ui.click('#restore-file-display');
    await ui.waitForCall('dialog.open');
    await ui.expectText('#restore-file-text', '点击选择 .qvl 备份文件...');
    await ui.expectVisible('#backup-info-card', false);
    assert.equal((await ui.calls('read_backup_info')).length, 0);
  });

  const cases = [
    {
      name: 'creator Quorvel Manager, counts present',
      info: manifest({ creator: 'Quorvel Manager', creator_version: '3.2' }),
      expect: { '#info-os': '澈岭集 3.2' },
    },
    {
      name: 'another creator is shown unchanged',
      info: manifest({ creator: 'Someone Else', creator_version: '9' }),
      expect: { '#info-os': 'Someone Else 9' },
    },
    {
      name: 'no creator and no creator version',
      info: manifest({ creator: '', creator_version: undefined }),
      expect: { '#info-os': '未知引擎 ' },
    },
    {
      name: 'missing plugin count is a question mark, zero shortcuts stay 0',
      info: manifest({}, { plugins_count: undefined, shortcuts_count: 0 }),
      expect: { '#info-plugins-count': '? 个第三方插件', '#info-shortcuts-count': '0 个系统快捷键' },
    },
    {
      name: 'environment count 0 shows the settings alone, an empty note says so',
      info: manifest({ description: '' }, { env_count: 0 }),
      expect: { '#info-env-count': '系统设置', '#info-desc': '无备注说明' },
    },
    {
      name: 'parts not included',
      info: manifest({}, { has_plugins: false, has_env: false }),
      expect: { '#info-plugins-count': '未包含', '#info-shortcuts-count': '30 个系统快捷键', '#info-env-count': '未包含' },
      parts: { plugins: false, shortcuts: true, env: false },
    },
    {
      name: 'no payload at all includes nothing',
      info: manifest({ payload: undefined }),
      expect: { '#info-plugins-count': '未包含', '#info-shortcuts-count': '未包含', '#info-env-count': '未包含' },
      parts: { plugins: false, shortcuts: false, env: false },
    },
    {
      name: 'a v1 archive',
      info: { engine: 'v1', data: { manager_version: '2.1.0', sketchup_version: '2023', created_at: '2025-06-01T08:00:00+08:00', includes_shortcuts: true } },
      expect: {
        '#info-os': '澈岭集 2.1.0', '#info-version': 'SketchUp 2023', '#info-time': '2025-06-01',
        '#info-plugins-count': '包含', '#info-shortcuts-count': '包含', '#info-env-count': '未包含',
        '#info-desc': '澈岭集旧版备份文件，将使用兼容模式恢复，需要网络连接支持。',
      },
      parts: { plugins: true, shortcuts: true, env: false },
    },
    {
      name: 'a v1 archive without versions, time or shortcuts',
      info: { engine: 'v1', data: {} },
      expect: {
        '#info-os': '澈岭集 未知版本', '#info-version': 'SketchUp 未知', '#info-time': '-',
        '#info-shortcuts-count': '未包含',
      },
      parts: { plugins: true, shortcuts: false, env: false },
    },
    {
      name: 'an unreadable archive',
      info: { error: '不是有效的压缩包格式: not a zip archive' },
      expect: {
        '#info-os': '❌ 解析失败', '#info-version': '-', '#info-plugins-count': '-',
        '#info-desc': '不是有效的压缩包格式: not a zip archive',
      },
    },
  ];
  test('show each kind of archive as it is', async (t) => {
    const ui = await openUi(t, { script: { 'dialog.open': { result: kArchive } } });
    await ui.click('#home-restore');
    for (const c of cases) {
      await ui.answer('read_backup_info', 'error' in c.info ? c.info : { result: c.info });
      const before = (await ui.calls('read_backup_info')).length;
      await ui.click('#restore-file-display');
      await ui.waitForCall('read_backup_info', before + 1);
      await ui.page.waitForFunction(() => !['读取中...'].includes(document.querySelector('#info-os').textContent));
      const shown = await details(ui);
      for (const [selector, text] of Object.entries(c.expect)) {
        assert.equal(shown[selector], text, `${c.name}: ${selector}`);
      }
      for (const [part, included] of Object.entries(c.parts ?? {})) {
        assert.deepEqual(await partState(ui, part),
          included ? { checked: true, disabled: false, cellOpacity: '1' } : { checked: false, disabled: true, cellOpacity: '0.4' },
          `${c.name}: ${part}`);
      }
    }
  });

  test('text from the archive is shown as text, never as markup', async (t) => {
    const hostile = '<img src=x onerror="window.__pwned = true">';
    const ui = await openUi(t, {
      script: {
        'dialog.open': { result: `/tmp/${hostile}.qvl` },
        read_backup_info: { result: manifest({ description: hostile, creator: hostile, su_version: hostile }) },
      },
    });
    await ui.click('#home-restore');
    await ui.click('#restore-file-display');
    await ui.expectText('#info-desc', hostile);
    await ui.expectText('#info-os', `${hostile} 0.5.7`);
    await ui.expectText('#info-version', `SketchUp ${hostile}`);
    await ui.expectText('#restore-file-text', `/tmp/${hostile}.qvl`);
    assert.equal(await ui.page.locator('img[src="x"]').count(), 0);
    assert.equal(await ui.page.evaluate(() => window.__pwned), undefined);
  });
});

describe('command-line start', { timeout: 600_000 }, () => {
  test('--restore with a path and a version opens the compact quick restore for that version', async (t) => {
    const ui = await openUi(t, {
      script: {
        get_cli_args: { result: [kProgram, '--restore', kArchive, '2024', 'ignored'] },
        read_backup_info: { result: manifest() },
        check_su_running: { result: false },
        execute_restore: { result: '环境部署完毕' },
      },
    });
    assert.deepEqual(await ui.waitForCall('window.setSize'), { width: 720, height: 580 });
    await ui.expectText('#qr-version', 'SU 2024');
    await ui.expectText('#qr-file', kArchive);
    await ui.expectText('#qr-info-os', '环境同步工具 0.5.7');
    assert.equal(await ui.activePanel(), 'panel-quick-restore');
    assert.equal(await ui.page.locator('#panel-quick-restore .back-btn').count(), 0);
    assert.equal(await ui.isDisabled('#qr-start-btn'), false);

    await ui.click('label:has(#qr-env)');
    await ui.click('#qr-start-btn');
    assert.deepEqual(await ui.waitForCall('execute_restore'), {
      filePath: kArchive, suVersion: '2024', restorePlugins: true, restoreShortcuts: true, restoreEnv: false,
    });
    await ui.expectText('#qr-start-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    // The quick-restore button is never reset: it stays green and disabled.
    await ui.click('label:has(#qr-env)');
    await ui.expectText('#qr-start-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    assert.equal(await ui.isDisabled('#qr-start-btn'), true);
  });

  test('--restore with a version that is not installed opens the restore screen and says so', async (t) => {
    const ui = await openUi(t, {
      script: {
        get_cli_args: { result: [kProgram, '--restore', kArchive, '2030'] },
        detect_su_versions: { result: ['2024', '2023'] },
        read_backup_info: { result: manifest() },
      },
    });
    await ui.page.waitForSelector('#panel-restore.active');
    await ui.expectText('#restore-file-text', kArchive);
    await ui.page.waitForSelector('text=没有找到已安装的 SketchUp 2030，无法快速恢复。请在恢复页面选择要恢复到的版本。');
    assert.equal((await ui.calls('execute_restore')).length, 0);
  });

  test('a version installed but never started is a restore target only; restoring there keeps no safety backup', async (t) => {
    const ui = await openUi(t, {
      script: {
        get_cli_args: { result: [kProgram, '--restore', kArchive] },
        detect_su_versions: { result: ['2024'] },
        detect_restore_targets: { result: ['2025', '2024'] },
        read_backup_info: { result: manifest() },
        check_su_running: { result: false },
        execute_restore: { result: '环境部署完毕' },
      },
    });
    await ui.page.waitForSelector('#panel-restore.active');
    const entries = (id) => ui.page.$$eval(`${id} .select-option`, (all) => all.map((e) => e.textContent));
    assert.deepEqual(await entries('#su-version-dropdown'), ['SketchUp 2024']);
    assert.deepEqual(await entries('#restore-su-dropdown'), ['SketchUp 2025（尚未启动过）', 'SketchUp 2024']);
    await ui.click('#restore-su-display');
    await ui.click('#restore-su-dropdown .select-option >> text="SketchUp 2025（尚未启动过）"');
    await ui.click('label:has(#restore-auto-backup)');
    assert.equal(await ui.isChecked('#restore-auto-backup'), true);
    await ui.click('#start-restore-btn');
    assert.equal((await ui.waitForCall('execute_restore')).suVersion, '2025');
    const ran = (await ui.calls()).map((c) => c.name);
    for (const name of ['dialog.save', 'calculate_env_size', 'create_backup']) assert.ok(!ran.includes(name), name);
  });

  test('--restore with a version installed but never started opens the quick restore', async (t) => {
    const ui = await openUi(t, {
      script: {
        get_cli_args: { result: [kProgram, '--restore', kArchive, '2025'] },
        detect_su_versions: { result: ['2024'] },
        detect_restore_targets: { result: ['2025', '2024'] },
        read_backup_info: { result: manifest() },
      },
    });
    await ui.page.waitForSelector('#panel-quick-restore.active');
    await ui.expectText('#qr-version', 'SU 2025');
  });

  const quickCases = [
    {
      name: 'v2 counts: 0 and missing both read ?',
      info: { result: manifest({}, { plugins_count: 0, shortcuts_count: undefined, env_count: 2 }) },
      expect: { '#qr-info-plugins-count': '? 个', '#qr-info-shortcuts-count': '? 个', '#qr-info-env-count': '参数设置 + 2 个项目', '#qr-info-time': '2026-01-11' },
    },
    {
      name: 'v2 parts not included',
      info: { result: manifest({}, { plugins_count: 3, has_shortcuts: false, has_env: false }) },
      expect: { '#qr-info-plugins-count': '3 个', '#qr-info-shortcuts-count': '未包含', '#qr-info-env-count': '未包含' },
      parts: { plugins: true, shortcuts: false, env: false },
    },
    {
      name: 'v2 without environment count',
      info: { result: manifest({}, { env_count: undefined }) },
      expect: { '#qr-info-env-count': '参数设置' },
    },
    {
      name: 'v1',
      info: { result: { engine: 'v1', data: { created_at: '2025-06-01T23:59:59', includes_shortcuts: false } } },
      expect: { '#qr-info-os': '兼容模式 (v1)', '#qr-info-time': '2025-06-01', '#qr-info-plugins-count': '包含', '#qr-info-shortcuts-count': '未包含', '#qr-info-env-count': '未包含' },
      parts: { plugins: true, shortcuts: false, env: false },
    },
    {
      name: 'unreadable',
      info: { error: '无法打开文件: No such file or directory (os error 2)' },
      expect: { '#qr-info-os': '解析失败', '#qr-info-time': '-', '#qr-info-plugins-count': '-', '#qr-info-env-count': '-' },
      parts: { plugins: true, shortcuts: true, env: true },
      // Nothing to restore from: the start button stays unusable.
      startDisabled: true,
    },
  ];
  for (const c of quickCases) {
    test(`quick restore details: ${c.name}`, async (t) => {
      const ui = await openUi(t, {
        script: { get_cli_args: { result: [kProgram, '--restore', kArchive, '2024'] }, read_backup_info: c.info },
      });
      await ui.page.waitForSelector('#panel-quick-restore.active');
      for (const [selector, text] of Object.entries(c.expect)) await ui.expectText(selector, text);
      for (const [part, included] of Object.entries(c.parts ?? {})) {
        assert.equal(await ui.isChecked(`#qr-${part}`), included, part);
        assert.equal(await ui.isDisabled(`#qr-${part}`), !included, part);
      }
      assert.equal(await ui.isDisabled('#qr-start-btn'), c.startDisabled ?? false);
    });
  }

  test('a failed resize is only logged', async (t) => {
    const ui = await openUi(t, {
      script: {
        get_cli_args: { result: [kProgram, '--restore', kArchive, '2024'] },
        read_backup_info: { result: manifest() },
        'window.setSize': { error: 'refused' },
      },
    });
    await ui.page.waitForSelector('#panel-quick-restore.active');
    await ui.waitForConsole('调整窗口大小失败');
  });

  test('--restore with a path only opens the restore screen on it; the restore waits for a target version', async (t) => {
    const ui = await openUi(t, {
      script: {
        get_cli_args: { result: ['C:\\Program Files\\tidewell.exe', '--restore', 'D:\\a b.qvl'] },
        read_backup_info: { result: { engine: 'v1', data: { manager_version: '2.0', includes_shortcuts: true } } },
        check_su_running: { result: false },
        execute_restore: { result: '旧版环境升级并部署完毕！' },
      },
    });
    assert.deepEqual(await ui.waitForCall('read_backup_info'), { filePath: 'D:\\a b.qvl' });
    assert.equal(await ui.activePanel(), 'panel-restore');
    await ui.expectText('#restore-file-text', 'D:\\a b.qvl');
    await ui.expectVisible('#backup-info-card');
    await ui.expectText('#info-os', '兼容模式 (v1)');
    assert.equal((await ui.calls('window.setSize')).length, 0);
    assert.equal(await ui.isDisabled('#start-restore-btn'), true);

    await ui.pickVersion('restore', '2023');
    await ui.click('#start-restore-btn');
    assert.deepEqual(await ui.waitForCall('execute_restore'), {
      filePath: 'D:\\a b.qvl', suVersion: '2023', restorePlugins: true, restoreShortcuts: true, restoreEnv: false,
    });
  });
});

describe('restore flow', { timeout: 600_000 }, () => {
  test('checks for SketchUp, animates up to 90 % and ends green', async (t) => {
    const ui = await openRestoreReady(t, {
      clock: kStart,
      script: { check_su_running: { result: false, hold: true }, execute_restore: { result: '环境部署完毕', hold: true } },
    });
    await ui.click('#start-restore-btn');
    await ui.waitForHeld('check_su_running');
    await ui.expectText('#start-restore-btn', '正在检测系统环境...');
    await ui.release('check_su_running');

    assert.deepEqual(await ui.waitForCall('execute_restore'), {
      filePath: kArchive, suVersion: '2024', restorePlugins: true, restoreShortcuts: true, restoreEnv: true,
    });
    await ui.expectText('#start-restore-btn', '正在安全解压并部署环境...');
    assert.equal(await ui.isDisabled('#start-restore-btn'), true);
    await ui.page.clock.runFor(200);
    const first = parseInt(await ui.progress('#start-restore-btn'), 10);
    assert.ok(first >= 2 && first < 10, `first step ${first}`);
    await ui.page.clock.runFor(20_000);
    assert.equal(await ui.progress('#start-restore-btn'), '90%');

    await ui.release('execute_restore');
    await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    assert.equal(await ui.progress('#start-restore-btn'), '100%');
    assert.equal(await ui.isDisabled('#start-restore-btn'), true);
    assert.deepEqual(await ui.messages(), []);
  });

  test('after a success a toggle, a version, an archive or re-entering makes the button ready again', async (t) => {
    const ui = await openRestoreReady(t);
    const resets = [
      () => ui.click('label:has(#restore-env)'),
      () => ui.pickVersion('restore', '2023'),
      () => ui.click('#restore-file-display'),
      async () => {
        await ui.click('#panel-restore .back-btn');
        await ui.click('#home-restore');
      },
    ];
    for (const [index, reset] of resets.entries()) {
      await ui.click('#start-restore-btn');
      await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
      await reset();
      await ui.expectText('#start-restore-btn', '开始恢复环境');
      assert.equal(await ui.isDisabled('#start-restore-btn'), false, `reset ${index}`);
      assert.equal(await ui.progress('#start-restore-btn'), '0%', `reset ${index}`);
    }
  });

  test('with no part chosen it asks for one and calls nothing', async (t) => {
    const ui = await openRestoreReady(t);
    for (const part of ['plugins', 'shortcuts', 'env']) await ui.click(`label:has(#restore-${part})`);
    await ui.click('#start-restore-btn');
    assert.equal(await ui.waitForAlert(), '请至少勾选一项要恢复的内容！');
    assert.equal((await ui.calls('check_su_running')).length, 0);
  });

  const failures = [
    { error: '[LOCK_ERROR]隔离旧 Plugins 文件夹失败: Device or resource busy (os error 16)', lockDialog: true },
    { error: '写入文件失败: 前缀 [LOCK_ERROR] 在中间', lockDialog: true },
    { error: '拷贝文件内容失败: CRC error', lockDialog: false },
  ];
  for (const f of failures) {
    test(`a failure "${f.error}" opens ${f.lockDialog ? 'the locked-folder dialog' : 'the rollback alert'} and readies the button`, async (t) => {
      const ui = await openRestoreReady(t, { script: { execute_restore: { error: f.error } } });
      await ui.click('#start-restore-btn');
      await ui.expectText('#start-restore-btn', '开始恢复环境');
      assert.equal(await ui.isDisabled('#start-restore-btn'), false);
      assert.equal(await ui.progress('#start-restore-btn'), '0%');
      if (f.lockDialog) {
        await ui.expectVisible('#lock-error-modal');
        assert.deepEqual(await ui.messages(), []);
        await ui.click('#lock-error-modal >> text=我知道了');
        await ui.expectVisible('#lock-error-modal', false);
      } else {
        assert.equal(await ui.waitForAlert(), `部署过程中发生错误，已自动触发安全回滚。\n\n详情: ${f.error}`);
        await ui.expectVisible('#lock-error-modal', false);
      }
    });
  }

  test('the start button waits for an archive that was read: none, unreadable, then readable', async (t) => {
    const ui = await openUi(t, {
      script: {
        'dialog.open': [{ result: '/home/u/broken.qvl' }, { result: kArchive }],
        read_backup_info: [{ error: '无法打开备份文件: Not a zip archive (os error 0)' }, { result: manifest() }],
        check_su_running: { result: false },
        execute_restore: { result: '环境部署完毕' },
      },
    });
    await ui.click('#home-restore');
    await ui.pickVersion('restore', '2024');
    assert.equal(await ui.isDisabled('#start-restore-btn'), true, 'no archive yet');

    await ui.click('#restore-file-display');
    await ui.expectText('#info-os', '❌ 解析失败');
    assert.equal(await ui.isDisabled('#start-restore-btn'), true, 'the archive could not be read');

    await ui.click('#restore-file-display');
    await ui.expectText('#info-os', '环境同步工具 0.5.7');
    assert.equal(await ui.isDisabled('#start-restore-btn'), false);
    await ui.click('#start-restore-btn');
    assert.equal((await ui.waitForCall('execute_restore')).filePath, kArchive);
  });

  test(
      'a failing SketchUp check stops before any change, says why and lets the user try again',
      async (t) => {
        const ui = await openRestoreReady(t, {
          script: {check_su_running: [{error: 'cannot list processes'}, {result: false}]},
        });
        await ui.click('#start-restore-btn');
        assert.equal(
            await ui.waitForAlert(),
            '无法检测 SketchUp 是否正在运行，恢复没有开始。\n\n详情: cannot list processes');
        await ui.expectText('#start-restore-btn', '开始恢复环境');
        assert.equal(await ui.isDisabled('#start-restore-btn'), false);
        assert.equal((await ui.calls('execute_restore')).length, 0);
        await ui.click('#start-restore-btn');
        assert.equal((await ui.waitForCall('execute_restore')).filePath, kArchive);
      });
});

describe('the archive\'s item list', { timeout: 600_000 }, () => {
  const kExtensions = [
    { name: 'native', display_name: '快速渲染', version: '3.1', encrypted: false },
    { name: 'plain', display_name: null, version: null, encrypted: true },
  ];
  const kOthers = [{ tree: 'Templates', name: 'Plan.skp' }, { tree: 'Styles', name: 'Line.style' }];
  const judged = (fits) => kExtensions.map((e, i) => ({
    ...e,
    fit: fits[i],
    verdict: fits[i] === 'fits' ? '兼容' : '为 Ruby 3.2 编译，SketchUp 2023 使用 Ruby 2.7：可能无法加载',
  }));
  const rows = (ui) => ui.page.$$eval('#extension-list li',
    (all) => all.map((e) => e.innerText.replace(/\s+/g, ' ').trim()));

  test('opens from the details, judges each extension for the picked version and warns, by keyboard too', async (t) => {
    const ui = await openUi(t, {
      script: {
        'dialog.open': { result: kArchive },
        read_backup_info: { result: manifest() },
        read_archive_extensions: [
          { result: { extensions: kExtensions, items: kOthers, newer_source: null, target_ruby: null } },
          { result: { extensions: judged(['may_not_load', 'fits']), items: kOthers, newer_source: '2024', target_ruby: '2.7' } },
          { result: { extensions: judged(['fits', 'fits']), items: kOthers, newer_source: null, target_ruby: '3.2' } },
        ],
      },
    });
    await ui.click('#home-restore');
    await ui.click('#restore-file-display');
    assert.deepEqual(await ui.waitForCall('read_archive_extensions'), { filePath: kArchive, suVersion: '' });
    await ui.expectText('#extension-toggle', '内容清单 (4) ▾');
    await ui.expectVisible('#extension-warning', false);
    await ui.click('#extension-toggle');
    await ui.expectVisible('#extension-panel');
    await ui.expectText('#extension-notes',
      '选择恢复版本后，这里会显示每个插件能否在该版本中加载。只恢复勾选的项目；未勾选的项目在目标中保持原样。');
    assert.deepEqual(await rows(ui),
      ['插件', '快速渲染 版本 3.1', 'plain 版本未知 · 已加密', '模板', 'Plan.skp', '样式', 'Line.style']);

    await ui.pickVersion('restore', '2023');
    await ui.expectText('#extension-warning', '⚠ 1 个插件可能无法加载');
    assert.deepEqual((await ui.calls('read_archive_extensions')).at(-1).args, { filePath: kArchive, suVersion: '2023' });
    await ui.click('#extension-toggle');
    await ui.expectText('#extension-notes',
      '档案来自较新的 SketchUp 2024，其中的插件和设置可能不被 SketchUp 2023 支持。'
      + '有 1 个选中的插件可能无法在 SketchUp 2023 中加载，恢复后请逐一检查。只恢复勾选的项目；未勾选的项目在目标中保持原样。');
    assert.deepEqual((await rows(ui)).slice(1, 3), [
      '快速渲染 版本 3.1 为 Ruby 3.2 编译，SketchUp 2023 使用 Ruby 2.7：可能无法加载', 'plain 版本未知 · 已加密 兼容']);
    // Esc closes the list and gives the keyboard back to its button; Enter opens it again.
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#extension-panel', false);
    assert.equal(await ui.page.evaluate(() => document.activeElement.id), 'extension-toggle');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#extension-panel');
    // Unticking the doubtful extension by keyboard takes the warning away.
    await ui.page.keyboard.press('Tab');
    await ui.page.keyboard.press('Space');
    await ui.expectVisible('#extension-warning', false);
    await ui.expectText('#extension-count', '(已选 3/4)');
    await ui.click('#panel-restore .panel-title');
    await ui.expectVisible('#extension-panel', false);

    // The ticks survive another version for the same archive.
    await ui.pickVersion('restore', '2024');
    await ui.expectText('#extension-count', '(已选 3/4)');
    await ui.click('#extension-toggle');
    await ui.expectText('#extension-notes', '选中的插件都可以在 SketchUp 2024（Ruby 3.2）中加载。只恢复勾选的项目；未勾选的项目在目标中保持原样。');
  });

  test('the restore takes only the ticked items; all ticked is the whole restore', async (t) => {
    const ui = await openRestoreReady(t, {
      script: {
        read_archive_extensions: { result: { extensions: judged(['fits', 'fits']), items: kOthers, newer_source: null, target_ruby: '3.2' } },
        execute_restore: [{ error: '写入文件失败: disk full' }, { result: '环境部署完毕' }],
      },
    });
    await ui.waitForCall('read_archive_extensions');
    await ui.click('#start-restore-btn');
    const whole = await ui.waitForCall('execute_restore');
    assert.equal('chosenItems' in whole, false);
    await ui.waitForAlert();
    await ui.expectText('#start-restore-btn', '开始恢复环境');

    await ui.click('#extension-toggle');
    await ui.click('#extension-list label:has-text("plain")');
    await ui.click('#extension-list label:has-text("Line.style")');
    await ui.click('#panel-restore .panel-title');
    await ui.click('#start-restore-btn');
    await ui.page.waitForFunction(() => window.__fakeShell.calls.filter((c) => c.name === 'execute_restore').length === 2);
    assert.deepEqual((await ui.calls('execute_restore')).at(-1).args.chosenItems,
      { Plugins: ['native'], Styles: [] });
  });

  test('an archive without items, or one whose list cannot be read, shows no list', async (t) => {
    for (const answer of [{ result: { extensions: [], items: [], newer_source: null, target_ruby: null } }, { error: '无法打开文件' }]) {
      const ui = await openRestoreReady(t, { script: { read_archive_extensions: answer } });
      await ui.waitForCall('read_archive_extensions');
      await ui.expectVisible('#extension-summary', false);
      await ui.click('#start-restore-btn');
      assert.equal('chosenItems' in (await ui.waitForCall('execute_restore')), false);
    }
  });
});

describe('SketchUp running and the safety backup', { timeout: 600_000 }, () => {
  test('a safety backup of exactly the parts to restore comes first, then the running dialog; continuing does not back up again', async (t) => {
    const ui = await openRestoreReady(t, {
      clock: kStart,
      script: {
        'dialog.save': { result: '/home/u/safe.qvl' },
        calculate_env_size: { result: { env_count: 2, plugins_count: 9, shortcuts_count: 4, total_mb: 1.0 } },
        create_backup: { result: '备份创建成功！', hold: true },
        check_su_running: [{ result: true }, { result: false }],
      },
    });
    await ui.click('label:has(#restore-auto-backup)');
    await ui.click('label:has(#restore-shortcuts)');
    await ui.click('#start-restore-btn');

    assert.deepEqual(await ui.waitForCall('dialog.save'), {
      title: '选择原有环境的安全备份位置',
      filters: [{ name: 'Quorvel Backup', extensions: ['qvl'] }],
      defaultPath: 'AutoBackup_BeforeRestore_SU2024_260114.qvl',
    });
    assert.deepEqual((await ui.calls('calculate_env_size')).at(-1).args,
      { suVersion: '2024', backupPlugins: true, backupShortcuts: false, backupEnv: true });
    assert.deepEqual(await ui.waitForCall('create_backup'), {
      suVersion: '2024', backupPlugins: true, backupShortcuts: false, backupEnv: true,
      desc: '执行恢复操作前自动生成的安全备份', outputPath: '/home/u/safe.qvl', creatorVersion: '0.5.7',
      useCompression: false, pluginsCount: 9, shortcutsCount: 4, envCount: 2,
    });
    await ui.expectText('#start-restore-btn', '正在备份当前环境...');
    assert.equal(await ui.isDisabled('#start-restore-btn'), true);
    assert.equal((await ui.calls('check_su_running')).length, 0, 'no check before the backup ends');
    await ui.release('create_backup');

    await ui.expectVisible('#su-running-modal');
    await ui.expectText('#start-restore-btn', '开始恢复环境');
    // Ready again, so closing the dialog with ✕ leaves no dead end behind it.
    assert.equal(await ui.isDisabled('#start-restore-btn'), false);

    await ui.click('#su-continue-btn');
    await ui.waitForCall('execute_restore');
    await ui.expectVisible('#su-running-modal', false);
    await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    assert.equal((await ui.calls('create_backup')).length, 1);
    assert.equal((await ui.calls('check_su_running')).length, 2);
  });

  test('cancelling the safety backup dialog stops before anything runs', async (t) => {
    const ui = await openRestoreReady(t, { script: { 'dialog.save': { result: null } } });
    await ui.click('label:has(#restore-auto-backup)');
    await ui.click('#start-restore-btn');
    await ui.waitForCall('dialog.save');
    await ui.expectText('#start-restore-btn', '开始恢复环境');
    assert.equal(await ui.isDisabled('#start-restore-btn'), false);
    const ran = (await ui.calls()).map((c) => c.name);
    for (const name of ['create_backup', 'check_su_running', 'execute_restore']) assert.ok(!ran.includes(name), name);
  });

  for (const [failing, error] of [['calculate_env_size', '无法定位 SU Roaming 目录'], ['create_backup', '写入压缩包失败: disk full']]) {
    test(`a failing ${failing} in the safety backup ends the flow with an alert`, async (t) => {
      const ui = await openRestoreReady(t, {
        script: { 'dialog.save': { result: '/home/u/safe.qvl' }, create_backup: { result: 'ok' }, [failing]: { error } },
      });
      await ui.click('label:has(#restore-auto-backup)');
      await ui.click('#start-restore-btn');
      assert.equal(await ui.waitForAlert(), `环境备份失败，为保护您的数据，恢复流程已终止。\n\n错误: ${error}`);
      await ui.expectText('#start-restore-btn', '开始恢复环境');
      assert.equal(await ui.isDisabled('#start-restore-btn'), false);
      assert.equal((await ui.calls('check_su_running')).length, 0);
    });
  }

  test('ending SketchUp waits a second for its locks, then checks again and restores', async (t) => {
    const ui = await openRestoreReady(t, {
      clock: kStart,
      script: { check_su_running: [{ result: true }, { result: false }], kill_su_process: { result: null } },
    });
    await ui.click('#start-restore-btn');
    await ui.expectVisible('#su-running-modal');
    await ui.click('#su-kill-btn');
    await ui.waitForCall('kill_su_process');
    await ui.page.clock.runFor(999);
    assert.equal((await ui.calls('check_su_running')).length, 1);
    await ui.expectVisible('#su-running-modal');
    await ui.page.clock.runFor(1);
    await ui.waitForCall('execute_restore');
    await ui.expectVisible('#su-running-modal', false);
  });

  test('a failure to end SketchUp says how to end it by hand', async (t) => {
    const ui = await openRestoreReady(t, {
      script: { check_su_running: { result: true }, kill_su_process: { error: 'denied' } },
    });
    await ui.click('#start-restore-btn');
    await ui.expectVisible('#su-running-modal');
    await ui.click('#su-kill-btn');
    assert.equal(await ui.waitForAlert(), '强制结束进程失败，请打开任务管理器手动结束 SketchUp.exe');
    assert.equal((await ui.calls('check_su_running')).length, 1);
    assert.equal((await ui.calls('execute_restore')).length, 0);
  });

  test('clicking on in the running dialog twice runs one restore', async (t) => {
    const ui = await openRestoreReady(t, {
      script: { check_su_running: [{ result: true }, { result: false, delayMs: 100 }], execute_restore: { result: '环境部署完毕', hold: true } },
    });
    await ui.click('#start-restore-btn');
    await ui.expectVisible('#su-running-modal');
    await ui.page.evaluate(() => {
      document.getElementById('su-continue-btn').click();
      document.getElementById('su-continue-btn').click();
    });
    await ui.waitForHeld('execute_restore');
    await ui.release('execute_restore');
    await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    assert.equal((await ui.calls('check_su_running')).length, 2);
    assert.equal((await ui.calls('execute_restore')).length, 1);
  });
});
