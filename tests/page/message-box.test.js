// The page's own message box in place of the browser's alert and confirm, and the question
// it asks when the window is closed while a backup or a restore runs.

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import { repoRoot } from './support/server.js';
import { openUi } from './support/ui.js';

const kCloseRequest = "window.dispatchEvent(new Event('tidewell:close-request', { cancelable: true }))";

function focusedId(ui) {
  return ui.page.evaluate(() => document.activeElement?.id ?? null);
}

/** Backup screen with 2024 picked and every part switched off. */
async function backupWithNothingChosen(t) {
  const ui = await openUi(t);
  await ui.click('#home-backup');
  await ui.pickVersion('backup', '2024');
  for (const part of ['plugins', 'shortcuts', 'env']) await ui.click(`label:has(#backup-${part})`);
  return ui;
}

describe('message box', { timeout: 600_000 }, () => {
  test('the page calls none of the browser\'s own boxes', async () => {
    const uiDir = path.join(repoRoot, 'ui');
    for (const file of (await fs.readdir(uiDir)).filter((f) => f.endsWith('.js') || f.endsWith('.html'))) {
      const text = await fs.readFile(path.join(uiDir, file), 'utf8');
      assert.doesNotMatch(text, /\b(alert|confirm|prompt)\s*\(/, file);
    }
  });

  test('shows the text in the product\'s look with a Chinese button; Enter closes it and the focus returns', async (t) => {
    const ui = await backupWithNothingChosen(t);
    await ui.page.focus('#start-backup-btn');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#message-modal');
    assert.equal(await ui.text('#message-title'), '提示');
    assert.equal(await ui.text('#message-text'), '请至少选择一项需要备份的内容！');
    assert.equal(await ui.text('#message-ok'), '确定');
    await ui.expectVisible('#message-cancel', false);
    assert.equal(await focusedId(ui), 'message-ok');

    // The rest of the page takes no keyboard meanwhile.
    await ui.page.keyboard.press('Tab');
    await ui.page.keyboard.press('Tab');
    assert.ok(['message-ok', 'message-close'].includes(await focusedId(ui)));
    await ui.page.focus('#message-ok');
    await ui.page.keyboard.press('Enter');
    await ui.expectVisible('#message-modal', false);
    assert.equal(await focusedId(ui), 'start-backup-btn');
    assert.equal((await ui.calls('dialog.save')).length, 0);
  });

  test('Esc closes it; messages that arrive together are shown one after the other', async (t) => {
    const ui = await backupWithNothingChosen(t);
    await ui.page.evaluate(async () => {
      const button = document.getElementById('start-backup-btn');
      button.click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      button.click();
    });
    await ui.expectVisible('#message-modal');
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#message-modal');
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#message-modal', false);
    assert.deepEqual(await ui.messages(), ['请至少选择一项需要备份的内容！', '请至少选择一项需要备份的内容！']);
  });

  test('an error text keeps its line breaks and stays text', async (t) => {
    const ui = await openUi(t, {
      script: {
        'dialog.open': { result: '/home/u/a.qvl' },
        read_backup_info: { result: { engine: 'v2', data: { payload: { has_plugins: true } } } },
        check_su_running: { result: false },
        execute_restore: { error: '写入失败: <b>磁盘已满</b> (os error 28)' },
      },
    });
    await ui.click('#home-restore');
    await ui.click('#restore-file-display');
    await ui.pickVersion('restore', '2024');
    await ui.click('#start-restore-btn');
    await ui.expectVisible('#message-modal');
    assert.equal(await ui.page.innerText('#message-text'),
      '部署过程中发生错误，已自动触发安全回滚。\n\n详情: 写入失败: <b>磁盘已满</b> (os error 28)');
    assert.equal(await ui.page.$$eval('#message-text *', (e) => e.length), 0);
  });
});

describe('closing the window', { timeout: 600_000 }, () => {
  test('with nothing running, the ✕ and the window manager\'s close end the program at once', async (t) => {
    const ui = await openUi(t);
    await ui.click('#window-close');
    await ui.waitForCall('window.close');
    assert.equal(await ui.page.evaluate(kCloseRequest), false, 'the page takes the request');
    await ui.waitForCall('window.close', 2);
    assert.deepEqual(await ui.messages(), []);
  });

  const cases = [
    {
      work: 'backup',
      question: '正在创建环境备份，确定要退出吗？',
      start: async (ui) => {
        await ui.click('#home-backup');
        await ui.pickVersion('backup', '2024');
        await ui.click('#start-backup-btn');
      },
      command: 'create_backup',
    },
    {
      work: 'restore',
      question: '正在恢复环境，确定要退出吗？',
      start: async (ui) => {
        await ui.click('#home-restore');
        await ui.click('#restore-file-display');
        await ui.pickVersion('restore', '2024');
        await ui.click('#start-restore-btn');
      },
      command: 'execute_restore',
    },
  ];
  for (const c of cases) {
    test(`during a ${c.work} the close asks first; "继续等待" keeps the window, "退出" closes it`, async (t) => {
      const ui = await openUi(t, {
        script: {
          'dialog.save': { result: '/home/u/b.qvl' },
          'dialog.open': { result: '/home/u/a.qvl' },
          read_backup_info: { result: { engine: 'v2', data: { payload: { has_plugins: true } } } },
          check_su_running: { result: false },
          create_backup: { result: '备份创建成功！', hold: true },
          execute_restore: { result: '环境部署完毕', hold: true },
        },
      });
      await c.start(ui);
      await ui.waitForHeld(c.command);

      await ui.click('#window-close');
      await ui.expectVisible('#message-modal');
      assert.match(await ui.text('#message-text'), new RegExp(`^${c.question}`));
      assert.equal(await ui.text('#message-cancel'), '继续等待');
      assert.equal(await ui.text('#message-ok'), '退出');
      assert.equal(await focusedId(ui), 'message-cancel', 'the safe answer has the focus');
      await ui.page.keyboard.press('Enter');
      await ui.expectVisible('#message-modal', false);

      assert.equal(await ui.page.evaluate(kCloseRequest), false);
      await ui.expectVisible('#message-modal');
      await ui.page.keyboard.press('Escape');
      await ui.expectVisible('#message-modal', false);
      assert.equal((await ui.calls('window.close')).length, 0);

      await ui.click('#window-close');
      await ui.click('#message-ok');
      await ui.waitForCall('window.close');
    });
  }
});
