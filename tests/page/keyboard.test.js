// The keyboard path through the window: Tab reaches every control of each screen in reading
// order, Enter and Space act, arrow keys move in a version list, Esc closes lists, the menu
// and dialogs, and a dialog keeps the keyboard until it closes, then gives it back.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kArchive = '/home/u/Downloads/MyBackup_SU2024_260110.qvl';
const kManifest = {
  engine: 'v2',
  data: {
    created_at: '2026-01-10T23:30:00+00:00', creator: 'Quorvel Sync', creator_version: '0.5.7',
    description: '', su_version: '2024', version: '1.0',
    payload: { has_env: true, has_plugins: true, has_shortcuts: true, plugins_count: 1, shortcuts_count: 1, env_count: 1 },
  },
};
const kTitleBar = ['menu-btn', 'window-minimize', 'window-close'];

// Names the focused element: its id, else its accessible label, else its text.
function focused(ui) {
  return ui.page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    return e.id || e.getAttribute('aria-label') || e.textContent.trim();
  });
}

async function tabOrder(ui, count, key = 'Tab') {
  const order = [];
  for (let i = 0; i < count; i += 1) {
    await ui.page.keyboard.press(key);
    order.push(await focused(ui));
  }
  return order;
}

async function focusOutlineWidth(ui) {
  return ui.page.evaluate(() => {
    const e = document.activeElement;
    const own = getComputedStyle(e);
    // A switch shows its focus on the track beside the hidden check box.
    const shown = e.matches('.toggle-switch input') ? getComputedStyle(e.nextElementSibling) : own;
    return shown.outlineStyle === 'none' ? 0 : parseFloat(shown.outlineWidth);
  });
}

describe('tab order', { timeout: 600_000 }, () => {
  const screens = [
    {
      name: 'start screen',
      enter: async () => {},
      order: [...kTitleBar, 'home-backup', 'home-restore'],
    },
    {
      name: 'backup screen with a version picked',
      enter: async (ui) => {
        await ui.click('#home-backup');
        await ui.pickVersion('backup', '2024');
      },
      order: [...kTitleBar, '‹ 返回', 'su-version-display', 'backup-plugins', 'backup-shortcuts', 'backup-env',
        'session-compression', 'backup-desc', 'start-backup-btn'],
    },
    {
      name: 'restore screen with an archive read and a version picked',
      enter: async (ui) => {
        await ui.click('#home-restore');
        await ui.click('#restore-file-display');
        await ui.expectText('#info-os', '环境同步工具 0.5.7');
        await ui.pickVersion('restore', '2024');
      },
      order: [...kTitleBar, '‹ 返回', 'restore-auto-backup', 'restore-file-display', 'restore-su-display',
        'restore-plugins', 'restore-shortcuts', 'restore-env', 'start-restore-btn'],
    },
  ];
  for (const screen of screens) {
    test(`${screen.name}: every control in reading order, each with a visible focus`, async (t) => {
      const ui = await openUi(t, {
        script: { 'dialog.open': { result: kArchive }, read_backup_info: { result: kManifest } },
      });
      await screen.enter(ui);
      // Tab order runs from the title bar's first button on.
      await ui.page.focus('#menu-btn');
      const order = [await focused(ui)];
      while (order.length < screen.order.length) {
        await ui.page.keyboard.press('Tab');
        order.push(await focused(ui));
        assert.ok(await focusOutlineWidth(ui) >= 2, `focus of ${order.at(-1)} is visible`);
      }
      assert.deepEqual(order, screen.order);
    });
  }

  test('the quick-restore screen leads from its switches to its start button', async (t) => {
    const ui = await openUi(t, {
      viewport: { width: 720, height: 580 },
      script: {
        get_cli_args: { result: ['/opt/tidewell/tidewell', '--restore', kArchive, '2024'] },
        read_backup_info: { result: kManifest },
      },
    });
    await ui.page.waitForSelector('#panel-quick-restore.active');
    await ui.page.focus('#window-close');
    assert.deepEqual(await tabOrder(ui, 5), ['qr-auto-backup', 'qr-plugins', 'qr-shortcuts', 'qr-env', 'qr-start-btn']);
  });
});

describe('keys', { timeout: 600_000 }, () => {
  test('Enter and Space walk from the start screen into a screen and back', async (t) => {
    const ui = await openUi(t);
    await tabOrder(ui, 4);
    assert.equal(await focused(ui), 'home-backup');
    await ui.page.keyboard.press('Enter');
    assert.equal(await ui.activePanel(), 'panel-backup');
    assert.equal(await focused(ui), '‹ 返回', 'the keyboard continues in the new screen');
    await ui.page.keyboard.press('Space');
    assert.equal(await ui.activePanel(), 'panel-home');
    assert.equal(await focused(ui), 'home-backup');
    await ui.page.keyboard.press('Tab');
    await ui.page.keyboard.press('Space');
    assert.equal(await ui.activePanel(), 'panel-restore');
  });

  test('arrow keys move in a version list; Enter picks, Esc closes without picking', async (t) => {
    const ui = await openUi(t, { script: { detect_su_versions: { result: ['2025', '2024', '2023'] } } });
    await ui.click('#home-backup');
    await ui.page.focus('#su-version-display');

    await ui.page.keyboard.press('ArrowDown');
    await ui.expectVisible('#su-version-dropdown');
    assert.equal(await focused(ui), 'SketchUp 2025');
    assert.equal(await ui.page.getAttribute('#su-version-display', 'aria-expanded'), 'true');
    await ui.page.keyboard.press('ArrowDown');
    await ui.page.keyboard.press('ArrowDown');
    await ui.page.keyboard.press('ArrowDown');
    assert.equal(await focused(ui), 'SketchUp 2023', 'stops at the last entry');
    await ui.page.keyboard.press('ArrowUp');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#su-version-dropdown', false);
    await ui.expectText('#su-version-text', 'SketchUp 2024');
    assert.equal(await focused(ui), 'su-version-display');
    assert.deepEqual(await ui.waitForCall('calculate_env_size'),
      { suVersion: '2024', backupPlugins: true, backupShortcuts: true, backupEnv: true });

    // Enter on the box opens the list on the chosen entry; Esc leaves the choice alone.
    await ui.page.keyboard.press('Enter');
    assert.equal(await focused(ui), 'SketchUp 2024');
    await ui.page.keyboard.press('End');
    assert.equal(await focused(ui), 'SketchUp 2023');
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#su-version-dropdown', false);
    assert.equal(await focused(ui), 'su-version-display');
    await ui.expectText('#su-version-text', 'SketchUp 2024');
  });

  test('the menu by keyboard: Enter opens it, its entries open dialogs, Esc goes back step by step', async (t) => {
    const ui = await openUi(t);
    await ui.page.focus('#menu-btn');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#dropdown-menu');
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#dropdown-menu', false);
    assert.equal(await focused(ui), 'menu-btn');

    await ui.page.keyboard.press('Enter');
    await ui.page.keyboard.press('Tab');
    await ui.page.keyboard.press('Tab');
    assert.equal(await focused(ui), '📧 关于');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#about-modal');
    await ui.expectVisible('#dropdown-menu', false);
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#about-modal', false);
    assert.equal(await focused(ui), 'menu-btn', 'the keyboard is back where the dialog came from');
  });

  test('a dialog keeps Tab and Shift+Tab inside until Esc closes it', async (t) => {
    const ui = await openUi(t);
    await ui.page.focus('#menu-btn');
    await ui.page.keyboard.press('Enter');
    await ui.page.keyboard.press('Tab');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#settings-modal');
    assert.equal(await focused(ui), 'theme-toggle', 'the first control after ✕ takes the focus');
    assert.deepEqual(await tabOrder(ui, 5),
      ['setting-glass', 'btn-bind-env', 'setting-compression', '关闭', 'theme-toggle']);
    assert.deepEqual(await tabOrder(ui, 2, 'Shift+Tab'), ['关闭', 'setting-compression']);

    await ui.page.keyboard.press('Space');
    assert.equal(await ui.isChecked('#setting-compression'), true, 'Space switches a switch');
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#settings-modal', false);
    assert.equal(await focused(ui), 'menu-btn');
  });
});
