// Walks through every screen in each look (dark, light, and the glass look over a stand-in
// desktop in both themes) and checks that nothing broke and no screen needs a scroll bar.
// With TIDEWELL_PAGE_SCREENSHOTS=1 (`npm run screenshots`) it also saves a picture of each
// into build/screenshots/page/ for people to look at; the window's own pictures come from
// the end-to-end suite.

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { repoRoot } from './support/server.js';
import { openUi } from './support/ui.js';

const kOutDir = path.join(repoRoot, 'build', 'screenshots', 'page');
const kSavePictures = process.env.TIDEWELL_PAGE_SCREENSHOTS === '1';

const kLooks = [
  { name: 'dark', theme: 'dark', glass: false },
  { name: 'light', theme: 'light', glass: false },
  { name: 'glass-dark', theme: 'dark', glass: true },
  { name: 'glass-light', theme: 'light', glass: true },
];

// The window is transparent in the glass look; this paints a desktop behind the page.
const kDesktop = `html[data-style="glass"] {
  background: radial-gradient(circle at 20% 25%, #3a7bd5 0, transparent 45%),
    radial-gradient(circle at 80% 70%, #c06c84 0, transparent 45%),
    radial-gradient(circle at 60% 10%, #f8b195 0, transparent 35%), #2b3a55;
}`;

const kManifest = {
  engine: 'v2',
  data: {
    created_at: '2026-01-12T21:14:03+08:00',
    creator: 'Quorvel Sync',
    creator_version: '0.5.7',
    description: '工作室标准环境：常用插件、自定义快捷键与两套施工图模板。',
    payload: {
      env_count: 6, has_env: true, has_plugins: true, has_shortcuts: true,
      plugins_count: 14, shortcuts_count: 38,
    },
    su_version: '2024',
    version: '1.0',
  },
};

async function shoot(ui, screen) {
  for (const look of kLooks) {
    // Through the settings dialog's own controls, so their labels match the look. The clicks
    // don't bubble, so an open menu or list stays open.
    await ui.page.evaluate(({ theme, glass }) => {
      const click = (element) => element.dispatchEvent(new MouseEvent('click', { bubbles: false }));
      if (document.documentElement.getAttribute('data-theme') !== theme) {
        click(document.getElementById('theme-toggle'));
      }
      const glassToggle = document.getElementById('setting-glass');
      if (glassToggle.checked !== glass) click(glassToggle);
    }, look);
    const overflow = await ui.page.$eval('#app-content', (e) => e.scrollHeight - e.clientHeight);
    assert.equal(overflow, 0, `${screen} in ${look.name} needs a scroll bar`);
    if (!kSavePictures) continue;
    await ui.page.mouse.move(0, 684);
    await ui.page.screenshot({
      path: path.join(kOutDir, `${screen}-${look.name}.png`),
      animations: 'disabled',
    });
  }
}

const kHistoryEntry = {
  id: '20260112-013501-123', kind: 'restore', archive: 'MyBackup_SU2024_260112.qvl',
  parts: ['plugins', 'shortcuts', 'env'], time: '2026-01-12T01:35:01Z', bytes: 48_234_496, readable: true,
};
const kHistory = {
  keep: 3,
  versions: [
    {
      version: '2024',
      bytes: 48_234_496 + 1_310_720,
      entries: [
        { ...kHistoryEntry, id: '20260113-020000-000', kind: 'undo', time: '2026-01-13T02:00:00Z', bytes: 1_310_720 },
        kHistoryEntry,
      ],
    },
    { version: '2023', bytes: 9_437_184, entries: [{ ...kHistoryEntry, id: '20251220-080000-000', archive: '旧电脑.qvl', parts: ['plugins'], time: '2025-12-20T08:00:00Z', bytes: 9_437_184 }] },
  ],
};

test('every screen in every look', { timeout: 600_000 }, async (t) => {
  if (kSavePictures) await fs.mkdir(kOutDir, { recursive: true });
  const archive = '/home/designer/Documents/SketchUp 备份/工作室环境/MyBackup_SU2024_260112.qvl';

  const ui = await openUi(t, {
    script: {
      'dialog.open': { result: archive },
      'dialog.save': { result: '/home/designer/Documents/MyBackup_SU2024_260114.qvl' },
      read_backup_info: { result: kManifest },
      read_archive_extensions: {
        result: {
          extensions: [
            { name: 'su_section_tools', display_name: '剖面工具箱', version: '2.4.1', fit: 'fits', verdict: '兼容' },
            { name: 'fast_render', display_name: 'Fast Render', version: '5.0', fit: 'may_not_load', verdict: '为 Ruby 2.7 编译，SketchUp 2024 使用 Ruby 3.2：可能无法加载' },
            { name: 'stair_maker', display_name: null, version: null, encrypted: true, fit: 'fits', verdict: '兼容' },
          ],
          items: [
            { tree: 'Templates', name: '建筑设计 - 毫米.skp' },
            { tree: 'Styles', name: '手绘风格.style' },
          ],
          newer_source: null,
          target_ruby: '3.2',
        },
      },
      calculate_env_size: { result: { env_count: 6, plugins_count: 14, shortcuts_count: 38, total_mb: 27.0 } },
      create_backup: { result: '备份创建成功！' },
      check_su_running: { result: false },
      execute_restore: { result: '环境部署完毕' },
      // First the restore's own entry (made after it started), then the settings' list.
      list_restore_history: [
        { result: { keep: 3, versions: [{ version: '2024', bytes: 2048, entries: [{ ...kHistoryEntry, time: new Date(Date.now() + 60_000).toISOString() }] }] } },
        { result: kHistory },
      ],
      check_update: {
        result: {
          status: 'has_update',
          data: {
            version: '0.5.8',
            update_time: '2026-01-20 10:00',
            release_notes: '新增批量恢复模板<br>修复大型插件目录统计缓慢的问题<br/>界面细节优化',
            win_url: 'https://tidewell.example/downloads/Quorvel_SketchUp_Tidewell_latest.exe',
          },
          download: { url: 'https://tidewell.example/downloads/Quorvel_SketchUp_Tidewell_latest' },
        },
      },
    },
  });
  await ui.page.addStyleTag({ content: kDesktop });
  await ui.waitForCall('check_update');
  await ui.expectVisible('#update-badge');

  await shoot(ui, 'start');

  await ui.click('#home-backup');
  await ui.pickVersion('backup', '2024');
  await ui.expectText('#val-size', '约 27 MB');
  await ui.page.fill('#backup-desc', '升级到 2025 前的完整备份');
  await shoot(ui, 'backup');
  await ui.click('#su-version-display');
  await shoot(ui, 'backup-version-list');
  await ui.click('#panel-backup .panel-title');
  await ui.click('#start-backup-btn');
  await ui.expectText('#start-backup-btn', '✅ 备份创建成功');
  await shoot(ui, 'backup-done');

  await ui.click('#panel-backup .back-btn');
  await ui.click('#home-restore');
  await ui.click('#restore-file-display');
  await ui.expectText('#info-os', '环境同步工具 0.5.7');
  await ui.pickVersion('restore', '2024');
  await shoot(ui, 'restore');
  await ui.click('#extension-toggle');
  await ui.expectVisible('#extension-panel');
  await shoot(ui, 'restore-extensions');
  await ui.click('#panel-restore .panel-title');
  await ui.click('#restore-su-display');
  await shoot(ui, 'restore-version-list');
  await ui.click('#panel-restore .panel-title');

  await ui.click('#start-restore-btn');
  await ui.expectVisible('#restore-undo-btn');
  await shoot(ui, 'restore-done');

  await ui.page.evaluate(() => openModal('su-running-modal'));
  await shoot(ui, 'su-running');
  await ui.page.evaluate(() => closeModal('su-running-modal'));
  await ui.page.evaluate(() => openModal('lock-error-modal'));
  await shoot(ui, 'lock-error');
  await ui.page.evaluate(() => closeModal('lock-error-modal'));

  await ui.click('#menu-btn');
  await shoot(ui, 'menu');
  await ui.click('.dropdown-item >> text=设置');
  await ui.expectText('#btn-bind-env', '设为 .qvl 默认打开程序');
  await ui.page.waitForSelector('.history-entry');
  await shoot(ui, 'settings');
  await ui.click('#settings-modal .modal-close');

  await ui.page.evaluate(() => openModal('about-modal'));
  await shoot(ui, 'about');
  await ui.click('#about-update-btn');
  await ui.expectVisible('#update-modal');
  await shoot(ui, 'update');

  const quick = await openUi(t, {
    viewport: { width: 720, height: 580 },
    script: {
      get_cli_args: { result: ['/opt/tidewell/tidewell', '--restore', archive, '2024'] },
      read_backup_info: { result: kManifest },
    },
  });
  await quick.page.addStyleTag({ content: kDesktop });
  await quick.expectText('#qr-info-os', '环境同步工具 0.5.7');
  await shoot(quick, 'quick-restore');

  assert.deepEqual([...ui.pageErrors, ...quick.pageErrors], []);
});
