// The restore history: the restore screens' "撤销本次恢复" after a success (and what the
// restore could not keep, told), and the settings' list with its undo, delete, the number
// kept and the keyboard path. Every undo and delete is asked in the page's own dialog first.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kStart = new Date('2026-12-16T16:35:00+08:00');
const kArchive = 'D:\\Backups\\工作站.qvl';

function entry(overrides = {}) {
  return {
    id: '20261216-083501-123',
    kind: 'restore',
    archive: '工作站.qvl',
    parts: ['plugins', 'shortcuts'],
    time: '2026-12-16T08:35:01Z',
    bytes: 1_572_864,
    readable: true,
    ...overrides,
  };
}

function history(entries, { keep = 3, version = '2024' } = {}) {
  const bytes = entries.reduce((n, e) => n + e.bytes, 0);
  return { result: { keep, versions: [{ version, bytes, entries }] } };
}

const kManifest = {
  engine: 'v2',
  data: {
    created_at: '2026-12-10T10:00:00+00:00', creator: 'Quorvel Sync', creator_version: '0.5.7',
    payload: { has_plugins: true, has_shortcuts: true, has_env: true, plugins_count: 3, shortcuts_count: 4, env_count: 1 },
    su_version: '2024',
  },
};

async function restoredScreen(t, script = {}) {
  const ui = await openUi(t, {
    clock: kStart,
    script: {
      'dialog.open': { result: kArchive },
      read_backup_info: { result: kManifest },
      check_su_running: { result: false },
      execute_restore: { result: '环境部署完毕' },
      list_restore_history: history([entry()]),
      undo_restore: { result: '已撤销到 20261216-083501-123 之前的环境' },
      ...script,
    },
  });
  await ui.click('#home-restore');
  await ui.click('#restore-file-display');
  await ui.pickVersion('restore', '2024');
  await ui.click('#start-restore-btn');
  await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
  return ui;
}

async function confirmBox(ui) {
  await ui.expectVisible('#message-modal');
  return { title: await ui.text('#message-title'), text: await ui.text('#message-text'), ok: await ui.text('#message-ok') };
}

describe('undoing the restore just made', { timeout: 600_000 }, () => {
  test('the quieter button asks first, puts the entry back and leaves the screen ready', async (t) => {
    const ui = await restoredScreen(t);
    await ui.expectVisible('#restore-undo-btn');
    await ui.expectText('#restore-undo-btn', '撤销本次恢复');

    await ui.click('#restore-undo-btn');
    const box = await confirmBox(ui);
    assert.equal(box.title, '撤销恢复');
    assert.equal(box.ok, '撤销到此前');
    assert.match(box.text, /^把 SketchUp 2024 撤销到 2026-12-16 16:35 这一次之前的环境？/);
    assert.match(box.text, /恢复 工作站\.qvl 之前的环境（插件、快捷键）将放回原处/);
    // The safe answer first: Esc says no and nothing runs.
    assert.equal(await ui.page.evaluate(() => document.activeElement.id), 'message-cancel');
    await ui.page.keyboard.press('Escape');
    await ui.expectVisible('#message-modal', false);
    assert.equal((await ui.calls('undo_restore')).length, 0);

    await ui.click('#restore-undo-btn');
    await ui.click('#message-ok');
    assert.deepEqual(await ui.waitForCall('undo_restore'), { suVersion: '2024', entry: '20261216-083501-123' });
    assert.equal(await ui.waitForAlert(3), '✅ 已撤销：SketchUp 2024 回到了 2026-12-16 16:35 这一次之前的环境。');
    await ui.expectVisible('#restore-undo-btn', false);
    await ui.expectText('#start-restore-btn', '开始恢复环境');
    assert.equal(await ui.isDisabled('#start-restore-btn'), false);
    assert.equal(await ui.page.evaluate(() => document.activeElement.id), 'start-restore-btn');
  });

  const noOffer = [
    { name: 'history off: nothing was kept', list: history([], { keep: 0 }) },
    { name: 'the newest entry is older than this restore', list: history([entry({ time: '2026-12-16T08:30:00Z' })]) },
    { name: 'the newest entry is of another archive', list: history([entry({ archive: 'other.qvl' })]) },
    { name: 'the newest entry is an undo', list: history([entry({ kind: 'undo' })]) },
    { name: 'the history cannot be read', list: { error: '无法读取' } },
  ];
  for (const c of noOffer) {
    test(`no undo is offered when ${c.name}`, async (t) => {
      const ui = await restoredScreen(t, { list_restore_history: c.list });
      await ui.waitForCall('list_restore_history');
      await ui.expectVisible('#restore-undo-btn', false);
    });
  }

  test('what a restore could not keep in the history is told after its success', async (t) => {
    const note = '（恢复历史所在的磁盘与 D:/SketchUp/Plugins 不同，那里的旧内容已删除，不能撤销）';
    const ui = await restoredScreen(t, { execute_restore: { result: `环境部署完毕${note}` } });
    assert.equal(await ui.waitForAlert(1), `恢复已完成，另请留意：\n\n${note}`);
    await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    await ui.expectVisible('#restore-undo-btn');
  });

  test('a failed undo says so with its reason and keeps the offer', async (t) => {
    const running = 'SketchUp 正在运行: 为了保证环境数据能被正确恢复，请保存模型并关闭 SketchUp 后继续。';
    const ui = await restoredScreen(t, { undo_restore: [{ error: running }, { error: '[LOCK_ERROR]隔离旧 Plugins 文件夹失败: 拒绝访问' }] });
    await ui.click('#restore-undo-btn');
    await ui.click('#message-ok');
    assert.equal(await ui.waitForAlert(2), `撤销没有完成，任何一步失败都会放回原样。\n\n详情: ${running}`);
    await ui.expectText('#restore-undo-btn', '撤销本次恢复');
    assert.equal(await ui.isDisabled('#restore-undo-btn'), false);

    await ui.click('#restore-undo-btn');
    await ui.click('#message-ok');
    assert.match(await ui.waitForAlert(4), /^撤销没有完成，任何一步失败都会放回原样。\n\n详情: 隔离旧 Plugins 文件夹失败: 拒绝访问\n\n有文件仍被其他程序占用。/);
    await ui.expectText('#start-restore-btn', '✅ 恢复成功！请启动 SketchUp 查看');
  });

  test('the quick-restore screen offers it too', async (t) => {
    const ui = await openUi(t, {
      clock: kStart,
      script: {
        get_cli_args: { result: ['/opt/tidewell/tidewell', '--restore', kArchive, '2024'] },
        read_backup_info: { result: kManifest },
        check_su_running: { result: false },
        execute_restore: { result: '环境部署完毕' },
        list_restore_history: history([entry()]),
        undo_restore: { result: '已撤销到 20261216-083501-123 之前的环境（C:/x 已不是 SketchUp 2024 的文件夹或设置文件，保持现状）' },
      },
    });
    await ui.page.waitForSelector('#panel-quick-restore.active');
    await ui.click('#qr-start-btn');
    await ui.expectText('#qr-start-btn', '✅ 恢复成功！请启动 SketchUp 查看');
    await ui.click('#qr-undo-btn');
    await ui.click('#message-ok');
    assert.equal(await ui.waitForAlert(2), '✅ 已撤销：SketchUp 2024 回到了 2026-12-16 16:35 这一次之前的环境。'
      + '（C:/x 已不是 SketchUp 2024 的文件夹或设置文件，保持现状）');
    await ui.expectText('#qr-start-btn', '开始恢复环境');
    await ui.expectVisible('#qr-undo-btn', false);
  });
});

const kTwoVersions = {
  result: {
    keep: 3,
    versions: [
      {
        version: '2024',
        bytes: 1_573_376,
        entries: [
          entry({ id: '20261216-083501-123', kind: 'undo', undo_of: '20261215-010000-000', parts: [] }),
          entry({ id: '20261215-010000-000', time: '2026-12-15T01:00:00Z', kind: 'legacy_restore', archive: 'old.qvl', parts: ['plugins'], bytes: 512 }),
        ],
      },
      { version: '2025', bytes: 0, entries: [] },
      { version: '2023', bytes: 4096, entries: [entry({ id: 'broken', time: null, readable: false, archive: null, parts: [], bytes: 4096 })] },
    ],
  },
};

async function openSettings(ui) {
  await ui.page.evaluate(() => openModal('settings-modal'));
  await ui.waitForCall('list_restore_history');
}

async function listed(ui) {
  return ui.page.$$eval('#history-list li', (rows) => rows.map((row) => (row.classList.contains('history-version')
    ? row.textContent
    : [...row.querySelectorAll('span, button')].map((e) => (e.tagName === 'BUTTON' && e.disabled ? `(${e.textContent})` : e.textContent)).join(' | '))));
}

describe('the settings\' restore history', { timeout: 600_000 }, () => {
  test('lists each version\'s entries with time, what they hold and their size', async (t) => {
    const ui = await openUi(t, { script: { list_restore_history: kTwoVersions } });
    await openSettings(ui);
    await ui.expectText('#history-summary', '共 3 条，占用 1.5 MB。每次恢复替换掉的内容保留在本机，可以撤销。');
    await ui.expectText('#history-keep-value', '3');
    assert.deepEqual(await listed(ui), [
      'SketchUp 2024 · 2 条 · 1.5 MB',
      '2026-12-16 16:35 | 撤销到此前 | 删除 | 撤销之前的环境（由 工作站.qvl 恢复） | 1.5 MB',
      '2026-12-15 09:00 | 撤销到此前 | 删除 | 恢复 old.qvl（旧版） 之前的环境（插件） | 512 B',
      'SketchUp 2023 · 1 条 · 4.0 KB',
      'broken | (撤销到此前) | 删除 | 说明文件无法读取，只能删除 | 4.0 KB',
    ]);
  });

  const summaries = [
    { name: 'no entry yet', list: history([]), text: '还没有恢复历史。每次恢复替换掉的插件和设置会保留在这里，可以撤销。' },
    { name: 'history off', list: history([], { keep: 0 }), text: '已关闭：恢复时直接删除被替换的内容，无法撤销。' },
    { name: 'no SketchUp', list: { result: { keep: 3, versions: [] } }, text: '没有找到已安装的 SketchUp。' },
    { name: 'an unreadable history', list: { error: '权限不足' }, text: '无法读取恢复历史: 权限不足' },
  ];
  for (const c of summaries) {
    test(`says so when there is ${c.name}`, async (t) => {
      const ui = await openUi(t, { script: { list_restore_history: c.list } });
      await openSettings(ui);
      await ui.expectText('#history-summary', c.text);
      assert.deepEqual(await listed(ui), []);
    });
  }

  test('undo and delete ask first, then the list is read again and the keyboard stays in it', async (t) => {
    const ui = await openUi(t, {
      script: {
        list_restore_history: [kTwoVersions, history([entry()])],
        undo_restore: { result: '已撤销到 20261215-010000-000 之前的环境' },
        delete_restore_history_entry: { result: '已删除恢复历史 20261216-083501-123' },
      },
    });
    await openSettings(ui);
    await ui.page.waitForSelector('#history-list .history-entry');
    await ui.page.click('[data-entry="20261215-010000-000"] .history-undo');
    assert.match((await confirmBox(ui)).text, /^把 SketchUp 2024 撤销到 2026-12-15 09:00 这一次之前的环境？/);
    await ui.click('#message-ok');
    assert.deepEqual(await ui.waitForCall('undo_restore'), { suVersion: '2024', entry: '20261215-010000-000' });
    assert.equal(await ui.waitForAlert(2), '✅ 已撤销：SketchUp 2024 回到了 2026-12-15 09:00 这一次之前的环境。');
    await ui.waitForCall('list_restore_history', 2);
    await ui.expectVisible('#settings-modal');
    assert.equal(await ui.page.evaluate(() => document.activeElement.className), 'btn-secondary btn-small history-undo');

    await ui.page.click('[data-entry="20261216-083501-123"] .history-delete');
    const box = await confirmBox(ui);
    assert.equal(box.title, '删除恢复历史');
    assert.match(box.text, /之后无法再撤销到那一次之前。$/);
    await ui.page.keyboard.press('Escape');
    assert.equal((await ui.calls('delete_restore_history_entry')).length, 0);
    await ui.page.click('[data-entry="20261216-083501-123"] .history-delete');
    await ui.click('#message-ok');
    assert.deepEqual(await ui.waitForCall('delete_restore_history_entry'), { suVersion: '2024', entry: '20261216-083501-123' });
    await ui.waitForCall('list_restore_history', 3);
  });

  test('a delete that fails says why and the entry stays', async (t) => {
    const ui = await openUi(t, {
      script: {
        list_restore_history: history([entry()]),
        delete_restore_history_entry: { error: '无法删除这条恢复历史，其中可能有文件被其他程序打开: 拒绝访问' },
      },
    });
    await openSettings(ui);
    await ui.page.click('.history-delete');
    await ui.click('#message-ok');
    assert.equal(await ui.waitForAlert(2), '删除失败: 无法删除这条恢复历史，其中可能有文件被其他程序打开: 拒绝访问');
    await ui.expectText('.history-delete', '删除');
    assert.equal(await ui.isDisabled('.history-delete'), false);
  });

  test('the number kept steps from 0 to 100 and a refused change is taken back', async (t) => {
    const ui = await openUi(t, {
      script: {
        list_restore_history: [history([], { keep: 1 }), history([], { keep: 0 })],
        set_restore_history_keep: [{ result: 0 }, { error: '设置文件已损坏' }],
      },
    });
    await openSettings(ui);
    await ui.expectText('#history-keep-value', '1');
    await ui.click('#history-keep-less');
    assert.deepEqual(await ui.waitForCall('set_restore_history_keep'), { keep: 0 });
    assert.equal(await ui.waitForAlert(1), '今后的恢复不再保留历史，已有的恢复历史在下次恢复时删除。');
    await ui.expectText('#history-keep-value', '0');
    assert.equal(await ui.isDisabled('#history-keep-less'), true);

    await ui.click('#history-keep-more');
    assert.equal(await ui.waitForAlert(2), '无法保存设置: 设置文件已损坏');
    await ui.expectText('#history-keep-value', '0');
  });

  test('the keyboard reaches the number kept and every entry\'s buttons', async (t) => {
    const ui = await openUi(t, { script: { list_restore_history: history([entry()]) } });
    await openSettings(ui);
    await ui.page.waitForSelector('.history-undo');
    await ui.page.focus('#setting-compression');
    const order = [];
    for (let i = 0; i < 4; i += 1) {
      await ui.page.keyboard.press('Tab');
      order.push(await ui.page.evaluate(() => document.activeElement.id || document.activeElement.className));
    }
    assert.deepEqual(order, ['history-keep-less', 'history-keep-more',
      'btn-secondary btn-small history-undo', 'btn-secondary btn-small history-delete']);
  });
});
