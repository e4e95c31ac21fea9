// Start-up of the page and its frame: the two start-up handlers, their failures, the
// title-bar menu and window buttons, panels and dialogs.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kStart = new Date('2026-01-14T10:00:00+08:00');

describe('start-up', { timeout: 600_000 }, () => {
  test('shows and focuses the window, reads version and command line, checks for updates once after 1 s', async (t) => {
    const ui = await openUi(t, { clock: kStart });
    await ui.expectText('#about-version', '版本 0.5.7');
    await ui.waitForCall('get_cli_args');
    await ui.waitForCall('detect_su_versions');

    const names = (await ui.calls()).map((c) => c.name);
    assert.ok(names.indexOf('window.show') < names.indexOf('window.setFocus'), names.join());
    assert.ok(names.indexOf('get_app_version') < names.indexOf('get_cli_args'), names.join());
    assert.equal(await ui.activePanel(), 'panel-home');

    await ui.page.clock.runFor(999);
    assert.equal((await ui.calls('check_update')).length, 0);
    await ui.page.clock.runFor(1);
    await ui.waitForCall('check_update');
    await ui.page.clock.runFor(10_000);
    assert.equal((await ui.calls('check_update')).length, 1);

    // No update: nothing visible tells about the check.
    await ui.expectVisible('#update-badge', false);
    await ui.expectVisible('#update-modal', false);
    assert.deepEqual(await ui.messages(), []);
    assert.deepEqual(ui.pageErrors, []);
  });

  test('failures of the start-up calls are only logged', async (t) => {
    const ui = await openUi(t, {
      script: {
        'window.show': { error: 'no window' },
        get_app_version: { error: 'broken' },
        get_cli_args: { error: 'broken' },
      },
    });
    await ui.expectText('#about-version', '版本 1.0.0');
    await ui.waitForConsole('请求窗口置前失败');
    await ui.waitForConsole('获取系统版本号失败');
    await ui.waitForConsole('命令行解析跳过');
    assert.equal(await ui.activePanel(), 'panel-home');
    assert.deepEqual(await ui.messages(), []);
    assert.deepEqual(ui.pageErrors, []);
  });

  test('a restore a crash cut off is finished before the command line is read, and the user told', async (t) => {
    const sentence = 'SketchUp 2024: 上次被中断的恢复已撤销，环境已回到那次恢复之前的状态。';
    const ui = await openUi(t, { script: { recover_interrupted_restores: { result: sentence } } });
    assert.equal(await ui.waitForAlert(), sentence);
    const names = (await ui.calls()).map((c) => c.name);
    assert.ok(names.indexOf('recover_interrupted_restores') < names.indexOf('get_cli_args'), names.join());
    assert.deepEqual(ui.pageErrors, []);
  });

  test('a failed recovery check is only logged and start-up goes on', async (t) => {
    const ui = await openUi(t, { script: { recover_interrupted_restores: { error: 'disk gone' } } });
    await ui.waitForConsole('检查中断的恢复失败');
    await ui.waitForCall('get_cli_args');
    assert.deepEqual(await ui.messages(), []);
  });

  // The modules run only after the document is parsed; the window may paint before. With the
  // entry module held back for good, what is drawn is what the first paint shows.
  test('the first paint already shows the stored look', async (t) => {
    const cases = [
      { name: 'nothing stored', storage: {}, theme: 'light', background: 'rgb(238, 241, 245)', glass: false },
      { name: 'light', storage: { 'qvl-theme': 'light' }, theme: 'light', background: 'rgb(238, 241, 245)', glass: false },
      { name: 'dark', storage: { 'qvl-theme': 'dark' }, theme: 'dark', background: 'rgb(17, 17, 17)', glass: false },
      { name: 'dark glass', storage: { 'qvl-theme': 'dark', 'qvl-style': 'glass' }, theme: 'dark', glass: true },
      { name: 'light solid', storage: { 'qvl-theme': 'light', 'qvl-style': 'solid' }, theme: 'light', background: 'rgb(238, 241, 245)', glass: false },
    ];
    for (const c of cases) {
      await t.test(c.name, async (t) => {
        const ui = await openUi(t, {
          storage: c.storage,
          loaded: false,
          beforeLoad: (page) => page.route('**/main.js', () => {}),
        });
        const drawn = await ui.page.evaluate(async () => {
          while (!document.getElementById('app-content') || !document.styleSheets.length) {
            await new Promise((resolve) => setTimeout(resolve, 10));
          }
          await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
          const root = document.documentElement;
          return {
            theme: root.getAttribute('data-theme'),
            glass: root.getAttribute('data-style') === 'glass',
            background: getComputedStyle(document.body).backgroundColor,
            moduleRan: Boolean(window.switchPanel),
          };
        });
        assert.equal(drawn.moduleRan, false);
        assert.equal(drawn.theme, c.theme);
        assert.equal(drawn.glass, c.glass);
        if (c.background) assert.equal(drawn.background, c.background);
      });
    }
  });

  test('--restore without a path after it leaves the start screen', async (t) => {
    const ui = await openUi(t, {
      script: { get_cli_args: { result: ['/opt/tidewell/tidewell', '2024', '--restore'] } },
    });
    await ui.waitForCall('get_cli_args');
    await ui.waitForCall('detect_su_versions');
    assert.equal(await ui.activePanel(), 'panel-home');
    assert.equal((await ui.calls('read_backup_info')).length, 0);
    assert.equal((await ui.calls('window.setSize')).length, 0);
  });
});

describe('frame', { timeout: 600_000 }, () => {
  test('the menu opens from its button and closes on any other click', async (t) => {
    const ui = await openUi(t);
    await ui.click('#menu-btn');
    await ui.expectVisible('#dropdown-menu');
    await ui.click('.home-title');
    await ui.expectVisible('#dropdown-menu', false);

    await ui.click('#menu-btn');
    await ui.click('#menu-btn');
    await ui.expectVisible('#dropdown-menu', false);

    await ui.click('#menu-btn');
    await ui.click('.dropdown-item >> text=⚙️ 设置');
    await ui.expectVisible('#dropdown-menu', false);
    await ui.expectVisible('#settings-modal');

    await ui.click('#settings-modal .modal-close');
    await ui.click('#menu-btn');
    await ui.click('.dropdown-item >> text=📧 关于');
    await ui.expectVisible('#about-modal');
  });

  test('minimise and close go to the window', async (t) => {
    const ui = await openUi(t);
    await ui.click('#window-minimize');
    await ui.waitForCall('window.minimize');
    await ui.click('#window-close');
    await ui.waitForCall('window.close');
  });

  test('the title bar, its left group, logo and name are drag areas; its buttons are not', async (t) => {
    const ui = await openUi(t);
    const marked = await ui.page.$$eval('[data-drag-region]', (elements) =>
      elements.map((e) => e.className));
    assert.deepEqual(marked, ['custom-titlebar', 'titlebar-left', 'titlebar-logo', 'titlebar-title']);
  });

  test('entries and back buttons move between panels; one panel is active at a time', async (t) => {
    const ui = await openUi(t);
    for (const [click, panel] of [
      ['#home-backup', 'panel-backup'],
      ['#panel-backup .back-btn', 'panel-home'],
      ['#home-restore', 'panel-restore'],
      ['#panel-restore .back-btn', 'panel-home'],
    ]) {
      await ui.click(click);
      assert.equal(await ui.activePanel(), panel, `after clicking ${click}`);
      assert.equal(await ui.page.locator('.panel.active').count(), 1);
    }
  });

  test('a dialog ignores clicks beside its card and closes with its ✕', async (t) => {
    const ui = await openUi(t);
    await ui.page.evaluate(() => openModal('about-modal'));
    await ui.page.mouse.click(20, 650);
    await ui.expectVisible('#about-modal');
    await ui.click('#about-modal .modal-close');
    await ui.expectVisible('#about-modal', false);
  });

  test('uses only its own files: no request leaves the page server', async (t) => {
    const requests = [];
    const ui = await openUi(t, {
      beforeLoad: (page) => page.on('request', (request) => requests.push(request.url())),
    });
    await ui.waitForCall('detect_su_versions');
    const origin = new URL(ui.page.url()).origin;
    assert.deepEqual(requests.filter((url) => !url.startsWith(origin)), []);
  });
});
