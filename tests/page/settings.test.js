// The settings, about and update dialogs: stored appearance settings and their first-start
// defaults, the file association button, the vendor link, the update check and installation.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kStart = new Date('2026-01-14T10:00:00+08:00');
const kUpdate = {
  version: '0.5.8',
  update_time: '2026-01-20 10:00',
  release_notes: '新增功能<br>修复问题',
  win_url: 'https://tidewell.example/downloads/Quorvel_SketchUp_Tidewell_latest.exe',
};

async function look(ui) {
  return ui.page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    style: document.documentElement.getAttribute('data-style'),
    themeButton: document.getElementById('theme-toggle').textContent,
    glass: document.getElementById('setting-glass').checked,
    compression: document.getElementById('setting-compression').checked,
    sessionCompression: document.getElementById('session-compression').checked,
    appBg: getComputedStyle(document.documentElement).getPropertyValue('--app-bg').trim(),
  }));
}

describe('appearance settings', { timeout: 600_000 }, () => {
  const cases = [
    {
      name: 'first start writes the defaults: light, solid, no compression',
      storage: undefined,
      stored: { 'qvl-theme': 'light', 'qvl-style': 'solid', 'qvl-compression': 'false' },
      look: { theme: 'light', style: null, themeButton: '切换至暗色 🌙', glass: false, compression: false, sessionCompression: false, appBg: '#eef1f5' },
    },
    {
      name: 'stored dark, glass and compression are applied',
      storage: { 'qvl-theme': 'dark', 'qvl-style': 'glass', 'qvl-compression': 'true' },
      stored: { 'qvl-theme': 'dark', 'qvl-style': 'glass', 'qvl-compression': 'true' },
      look: { theme: 'dark', style: 'glass', themeButton: '切换至亮色 ☀️', glass: true, compression: true, sessionCompression: true, appBg: 'rgba(0, 0, 0, 0.72)' },
    },
    {
      name: 'glass with the light theme uses the light glass colours',
      storage: { 'qvl-theme': 'light', 'qvl-style': 'glass', 'qvl-compression': 'false' },
      stored: { 'qvl-theme': 'light', 'qvl-style': 'glass', 'qvl-compression': 'false' },
      look: { theme: 'light', style: 'glass', themeButton: '切换至暗色 🌙', glass: true, compression: false, sessionCompression: false, appBg: 'rgba(255, 255, 255, 0.7)' },
    },
    {
      name: 'empty theme and style are replaced by their defaults; an empty compression value is kept',
      storage: { 'qvl-theme': '', 'qvl-style': '', 'qvl-compression': '' },
      stored: { 'qvl-theme': 'light', 'qvl-style': 'solid', 'qvl-compression': '' },
      look: { theme: 'light', style: null, themeButton: '切换至暗色 🌙', glass: false, compression: false, sessionCompression: false, appBg: '#eef1f5' },
    },
  ];
  for (const c of cases) {
    test(c.name, async (t) => {
      const ui = await openUi(t, { storage: c.storage });
      assert.deepEqual(await ui.storage(), c.stored);
      assert.deepEqual(await look(ui), c.look);
    });
  }

  test('the theme button flips the theme and stores it; a reload keeps it', async (t) => {
    const ui = await openUi(t);
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.click('#theme-toggle');
    assert.deepEqual(await look(ui), {
      theme: 'dark', style: null, themeButton: '切换至亮色 ☀️', glass: false, compression: false, sessionCompression: false, appBg: '#111111',
    });
    assert.equal((await ui.storage())['qvl-theme'], 'dark');

    await ui.page.reload();
    assert.equal((await look(ui)).theme, 'dark');
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.click('#theme-toggle');
    assert.equal((await look(ui)).themeButton, '切换至暗色 🌙');
    assert.equal((await ui.storage())['qvl-theme'], 'light');
  });

  test('the glass switch sets and removes the glass look and stores it', async (t) => {
    const ui = await openUi(t);
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.click('label:has(#setting-glass)');
    assert.equal((await look(ui)).style, 'glass');
    assert.equal((await ui.storage())['qvl-style'], 'glass');
    await ui.click('label:has(#setting-glass)');
    assert.equal((await look(ui)).style, null);
    assert.equal((await ui.storage())['qvl-style'], 'solid');
  });

  test('the compression default turns the backup screen switch at once; that switch stores nothing', async (t) => {
    const ui = await openUi(t);
    await ui.click('#home-backup');
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.click('label:has(#setting-compression)');
    assert.equal(await ui.isChecked('#session-compression'), true);
    assert.equal((await ui.storage())['qvl-compression'], 'true');

    await ui.click('#settings-modal .modal-close');
    await ui.click('label:has(#session-compression)');
    assert.equal(await ui.isChecked('#session-compression'), false);
    assert.equal(await ui.isChecked('#setting-compression'), true);
    assert.equal((await ui.storage())['qvl-compression'], 'true');
  });
});

describe('file association', { timeout: 600_000 }, () => {
  async function bindButton(ui) {
    await ui.settle();  // the colour changes through a transition
    return ui.page.$eval('#btn-bind-env', (b) => ({
      text: b.textContent, bound: b.dataset.bound, disabled: b.disabled, color: getComputedStyle(b).color,
    }));
  }

  test('each opening of the settings asks for the state and shows it', async (t) => {
    const ui = await openUi(t, { script: { check_qvl_extension_binding: [{ result: false }, { result: true }] } });
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.waitForCall('check_qvl_extension_binding');
    await ui.expectText('#btn-bind-env', '设为 .qvl 默认打开程序');
    assert.deepEqual(await bindButton(ui),
      { text: '设为 .qvl 默认打开程序', bound: 'false', disabled: false, color: 'rgb(0, 191, 255)' });

    await ui.click('#settings-modal .modal-close');
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.waitForCall('check_qvl_extension_binding', 2);
    await ui.expectText('#btn-bind-env', '取消设置 .qvl 默认打开程序');
    assert.deepEqual(await bindButton(ui),
      { text: '取消设置 .qvl 默认打开程序', bound: 'true', disabled: false, color: 'rgb(255, 77, 79)' });
  });

  for (const flow of [
    { from: false, command: 'bind_qvl_extension', busy: '正在部署环境...', done: '✅ 部署完成', after: '取消设置 .qvl 默认打开程序' },
    { from: true, command: 'unbind_qvl_extension', busy: '正在取消关联...', done: '✅ 已取消关联', after: '设为 .qvl 默认打开程序' },
  ]) {
    test(`${flow.command}: busy, done, and 2 s later the state is asked again`, async (t) => {
      const ui = await openUi(t, {
        clock: kStart,
        script: {
          check_qvl_extension_binding: [{ result: flow.from }, { result: !flow.from }],
          [flow.command]: { result: 'ok', hold: true },
        },
      });
      await ui.page.evaluate(() => openModal('settings-modal'));
      await ui.page.waitForFunction((b) => document.getElementById('btn-bind-env').dataset.bound === String(b), flow.from);
      await ui.click('#btn-bind-env');
      await ui.waitForHeld(flow.command);
      assert.equal((await bindButton(ui)).text, flow.busy);
      assert.equal(await ui.isDisabled('#btn-bind-env'), true);
      await ui.release(flow.command);
      await ui.expectText('#btn-bind-env', flow.done);

      await ui.page.clock.runFor(1999);
      assert.equal(await ui.isDisabled('#btn-bind-env'), true);
      assert.equal((await ui.calls('check_qvl_extension_binding')).length, 1);
      await ui.page.clock.runFor(1);
      await ui.expectText('#btn-bind-env', flow.after);
      assert.equal(await ui.isDisabled('#btn-bind-env'), false);
      assert.equal((await ui.calls('check_qvl_extension_binding')).length, 2);
    });
  }

  test('a failed binding puts the text back and says why', async (t) => {
    const ui = await openUi(t, { script: { bind_qvl_extension: { error: '复制引擎本体失败: Text file busy (os error 26)' } } });
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.waitForCall('check_qvl_extension_binding');
    await ui.click('#btn-bind-env');
    assert.equal(await ui.waitForAlert(), '操作失败: 复制引擎本体失败: Text file busy (os error 26)');
    await ui.expectText('#btn-bind-env', '设为 .qvl 默认打开程序');
    assert.equal(await ui.isDisabled('#btn-bind-env'), false);
  });

  test('a failed state query is only logged and leaves the button as it was', async (t) => {
    const ui = await openUi(t, { script: { check_qvl_extension_binding: { error: 'broken' } } });
    await ui.page.evaluate(() => openModal('settings-modal'));
    await ui.waitForConsole('无法检查绑定状态');
    await ui.expectText('#btn-bind-env', '设为 .qvl 默认打开程序');
    assert.equal(await ui.page.getAttribute('#btn-bind-env', 'data-bound'), null);
    assert.deepEqual(await ui.messages(), []);
  });
});

describe('about and vendor link', { timeout: 600_000 }, () => {
  test('the link shows the configured host and opens the configured site without navigating', async (t) => {
    const ui = await openUi(t, {
      overrides: {
        '/app-config.js': "export const vendorSiteUrl = 'https://vendor.test/tools';\nexport const vendorSiteHost = 'vendor.test';\n",
      },
    });
    await ui.waitForCall('detect_su_versions');
    await ui.page.evaluate(() => openModal('about-modal'));
    await ui.expectText('#about-website', 'vendor.test');
    const before = ui.page.url();
    await ui.click('#about-website');
    assert.deepEqual(await ui.waitForCall('opener.openUrl'), { url: 'https://vendor.test/tools' });
    assert.equal(ui.page.url(), before);
  });

  test('the about dialog names the Wine prefix worked on, and drops the line outside Wine', async (t) => {
    const line = (ui) => ui.page.evaluate(() => {
      const element = document.getElementById('about-wine-prefix');
      return element.classList.contains('hidden') ? null : element.textContent;
    });
    for (const [name, later] of [['no prefix any more', { result: null }], ['a failure', { error: 'boom' }]]) {
      await t.test(name, async (t) => {
        const ui = await openUi(t, { script: { get_wine_prefix: [{ result: '/home/u/.wine <b>' }, later] } });
        await ui.waitForCall('detect_su_versions');
        await ui.page.evaluate(() => openModal('about-modal'));
        await ui.page.waitForFunction(() => document.getElementById('about-wine-prefix').textContent !== '');
        assert.equal(await line(ui), 'Wine 环境：/home/u/.wine <b>');

        await ui.page.evaluate(() => { closeModal('about-modal'); openModal('about-modal'); });
        await ui.page.waitForFunction(() => document.getElementById('about-wine-prefix').textContent === '');
        assert.equal(await line(ui), null);
      });
    }
  });

  test('a failure to open the site is only logged', async (t) => {
    const ui = await openUi(t, { script: { 'opener.openUrl': { error: 'no browser' } } });
    await ui.waitForCall('detect_su_versions');
    await ui.page.evaluate(() => openModal('about-modal'));
    await ui.click('#about-website');
    await ui.waitForConsole('无法打开链接:');
    assert.deepEqual(await ui.messages(), []);
  });
});

describe('update check', { timeout: 600_000 }, () => {
  async function checked(ui) {
    return ui.page.evaluate(() => {
      const button = document.getElementById('about-update-btn');
      return {
        badge: !document.getElementById('update-badge').classList.contains('hidden'),
        button: button.classList.contains('hidden') ? null : button.textContent,
        disabled: button.disabled,
      };
    });
  }

  const cases = [
    { answer: { result: { status: 'has_update', data: kUpdate } }, expect: { badge: true, button: '➔ 0.5.8', disabled: false } },
    { answer: { result: { status: 'no_update' } }, expect: { badge: false, button: '已是最新版', disabled: true } },
    { answer: { result: { status: 'error' } }, expect: { badge: false, button: '检查更新失败 ↻', disabled: false } },
    { answer: { error: 'worker gone' }, expect: { badge: false, button: '检查更新失败 ↻', disabled: false } },
  ];
  for (const c of cases) {
    test(`answer ${JSON.stringify(c.answer)} shows ${c.expect.button}`, async (t) => {
      const ui = await openUi(t, { script: { check_update: c.answer } });
      await ui.waitForCall('check_update');
      await ui.expectText('#about-update-btn', c.expect.button);
      assert.deepEqual(await checked(ui), c.expect);
      await ui.expectVisible('#update-modal', false);
    });
  }

  test('a retry that finds an update shows the badge; the button then opens the update dialog', async (t) => {
    const ui = await openUi(t, {
      script: { check_update: [{ error: 'timeout' }, { result: { status: 'has_update', data: kUpdate } }] },
    });
    await ui.waitForCall('check_update');
    await ui.page.evaluate(() => openModal('about-modal'));
    await ui.expectText('#about-update-btn', '检查更新失败 ↻');
    await ui.click('#about-update-btn');
    await ui.waitForCall('check_update', 2);
    await ui.expectText('#about-update-btn', '➔ 0.5.8');
    await ui.expectVisible('#update-badge');

    await ui.click('#about-update-btn');
    await ui.expectVisible('#update-modal');
    assert.equal((await ui.calls('check_update')).length, 2);
  });

  test('the badge opens the dialog with version, time and notes split at <br> tags only', async (t) => {
    const notes = '第一行<br>第二行<br/>第三行<br />第四行 <img src=x onerror="window.__pwned = true"> <b>粗</b>';
    const ui = await openUi(t, {
      script: { check_update: { result: { status: 'has_update', data: { ...kUpdate, release_notes: notes } } } },
    });
    await ui.waitForCall('check_update');
    await ui.click('#update-badge');
    await ui.expectVisible('#update-modal');
    await ui.expectText('#update-modal-version', 'v0.5.8');
    await ui.expectText('#update-modal-time', '2026-01-20 10:00');
    const lines = await ui.page.$eval('#update-modal-notes', (e) => e.innerText.split('\n'));
    assert.deepEqual(lines, ['第一行', '第二行', '第三行', '第四行 <img src=x onerror="window.__pwned = true"> <b>粗</b>']);
    assert.equal(await ui.page.locator('#update-modal-notes img, #update-modal-notes b').count(), 0);
    assert.equal(await ui.page.evaluate(() => window.__pwned), undefined);
  });
});

describe('update installation', { timeout: 600_000 }, () => {
  // What check_update names as installable on the system it runs on.
  const kDownload = { url: 'https://tidewell.example/downloads/tidewell-linux', sha256: 'ab'.repeat(32) };

  async function openUpdateDialog(t, executeUpdate, download = kDownload) {
    const ui = await openUi(t, {
      script: {
        check_update: { result: { status: 'has_update', data: kUpdate, ...(download ? { download } : {}) } },
        execute_update: executeUpdate,
      },
    });
    await ui.waitForCall('check_update');
    await ui.click('#update-badge');
    return ui;
  }

  test('downloads the file for this system; a failure says why and offers a retry that runs again', async (t) => {
    const ui = await openUpdateDialog(t, [{ error: '下载更新程序失败', hold: true }, { result: null, hold: true }]);
    await ui.expectText('#start-update-btn', '立即更新');
    await ui.click('#start-update-btn');
    assert.deepEqual(await ui.waitForCall('execute_update'),
      { downloadUrl: kDownload.url, onlineVersion: '0.5.8', sha256: kDownload.sha256 });
    await ui.expectText('#start-update-btn', '正在下载更新包...');
    assert.equal(await ui.isDisabled('#start-update-btn'), true);
    await ui.release('execute_update');

    assert.equal(await ui.waitForAlert(), '更新失败: 下载更新程序失败');
    await ui.expectText('#start-update-btn', '立即更新并重启');
    assert.equal(await ui.isDisabled('#start-update-btn'), false);

    await ui.click('#start-update-btn');
    await ui.waitForCall('execute_update', 2);
    await ui.release('execute_update');
    // The program normally ends during the call; an answer means the restart did not happen.
    await ui.expectText('#start-update-btn', '重启失败，请手动重启程序');
    assert.equal(await ui.isDisabled('#start-update-btn'), true);
  });

  test('a download without a published digest is installed without one', async (t) => {
    const ui = await openUpdateDialog(t, { result: null }, { url: kDownload.url });
    await ui.click('#start-update-btn');
    assert.deepEqual(await ui.waitForCall('execute_update'), { downloadUrl: kDownload.url, onlineVersion: '0.5.8' });
  });

  test('with no file for this system the button opens the vendor site and installs nothing', async (t) => {
    const ui = await openUpdateDialog(t, { result: null }, null);
    await ui.expectText('#start-update-btn', '前往官网下载');
    await ui.click('#start-update-btn');
    assert.deepEqual(await ui.waitForCall('opener.openUrl'), { url: 'https://tidewell.example/' });
    assert.equal((await ui.calls('execute_update')).length, 0);
    assert.equal(await ui.isDisabled('#start-update-btn'), false);
  });

  test('"稍后再说" closes the dialog', async (t) => {
    const ui = await openUpdateDialog(t, { result: null });
    await ui.click('#update-modal >> text=稍后再说');
    await ui.expectVisible('#update-modal', false);
    assert.equal((await ui.calls('execute_update')).length, 0);
  });
});
