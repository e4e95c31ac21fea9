// The restore history: what each restore (or undo) replaced, kept on this machine per SketchUp
// version so it can be put back. The settings list it with the space it takes and how many
// entries each version keeps; the restore screens offer to take back the restore that just
// ended. Putting an entry back is itself kept, so an undo can be undone.

import { invoke } from './bridge.js';
import { byId, endWorking, errorText, showWorking } from './controls.js';
import { askToConfirm, showMessage } from './message-box.js';
import { app } from './state.js';

const kLockMarker = '[LOCK_ERROR]';
const kPartNames = { plugins: '插件', shortcuts: '快捷键', env: '偏好' };
const kMaxKeep = 100;

// The number kept as the settings show it, while a change of it is being written.
let keepShown = null;

/** Wires the settings' history row; called once before the page reports it is loaded. */
export function setupRestoreHistory() {
  byId('history-keep-less').addEventListener('click', () => changeKeep(-1));
  byId('history-keep-more').addEventListener('click', () => changeKeep(+1));
}

/** "1.5 MB": a size as the lists show it. */
export function sizeText(bytes) {
  const value = Number.isFinite(bytes) && bytes > 0 ? bytes : 0;
  if (value < 1024) return `${value} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let scaled = value / 1024;
  let unit = 0;
  while (scaled >= 1024 && unit < units.length - 1) {
    scaled /= 1024;
    unit += 1;
  }
  return `${scaled < 10 ? scaled.toFixed(1) : Math.round(scaled)} ${units[unit]}`;
}

/** When the entry was made, in local time to the minute; its name when the time is unreadable. */
export function entryTime(entry) {
  const date = new Date(entry?.time ?? '');
  if (Number.isNaN(date.getTime())) return String(entry?.id ?? '');
  const two = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} `
    + `${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** What the entry holds: the environment before which restore (or undo), and of which parts. */
export function entryWhat(entry) {
  if (entry?.readable !== true) return '说明文件无法读取，只能删除';
  const archive = typeof entry.archive === 'string' && entry.archive !== '' ? entry.archive : null;
  if (entry.kind === 'undo') return archive ? `撤销之前的环境（由 ${archive} 恢复）` : '撤销之前的环境';
  const parts = (Array.isArray(entry.parts) ? entry.parts : [])
    .map((part) => kPartNames[part] ?? String(part)).join('、');
  const legacy = entry.kind === 'legacy_restore' ? '（旧版）' : '';
  return `恢复 ${archive ?? '档案'}${legacy} 之前的环境${parts ? `（${parts}）` : ''}`;
}

/**
 * Puts one entry back once the user agreed in the page's own dialog. `button` shows the work;
 * `onUndone` runs as soon as it is done, before the user is told. Answers, once the user closed
 * the news, whether the environment was put back. The native side refuses while SketchUp runs
 * or another restore of the version does.
 */
export async function undoHistoryEntry(version, entry, button, onUndone = async () => {}) {
  if (app.running.restore || app.running.backup) return false;
  const agreed = await askToConfirm(
    `把 SketchUp ${version} 撤销到 ${entryTime(entry)} 这一次之前的环境？\n\n`
      + `${entryWhat(entry)}将放回原处。现在的插件和设置会保存为一条新的恢复历史，`
      + '之后仍然可以撤销这次撤销。\n\n请先保存模型并关闭 SketchUp。',
    { title: '撤销恢复', confirmLabel: '撤销到此前', cancelLabel: '取消' },
  );
  if (!agreed) return false;
  app.running.restore = true;
  const label = button.textContent;
  showWorking(button, '正在撤销...');
  let answer;
  try {
    answer = await invoke('undo_restore', { suVersion: version, entry: entry.id });
  } catch (error) {
    const text = errorText(error);
    const advice = text.includes(kLockMarker)
      ? '\n\n有文件仍被其他程序占用。建议重启电脑，不要打开任何 SketchUp 程序，直接重新撤销。'
      : '';
    showMessage(`撤销没有完成，任何一步失败都会放回原样。\n\n详情: ${text.replace(kLockMarker, '')}${advice}`);
    return false;
  } finally {
    app.running.restore = false;
    endWorking(button);
    button.textContent = label;
    button.disabled = false;
  }
  // What the native answer adds after its first sentence: what it could not put back.
  const notes = String(answer ?? '').replace(/^已撤销到 \S+ 之前的环境/, '');
  await onUndone();
  await showMessage(`✅ 已撤销：SketchUp ${version} 回到了 ${entryTime(entry)} 这一次之前的环境。${notes}`);
  return true;
}

/**
 * The entry the restore that started at `startedAt` (ms) kept of `version`: the newest one,
 * when a restore of `archiveName` made it since. Null when none was kept (history off) or the
 * history cannot be read.
 */
export async function findEntryOfRestore(version, archiveName, startedAt) {
  let listed;
  try {
    listed = await invoke('list_restore_history');
  } catch (error) {
    console.error('读取恢复历史失败:', error);
    return null;
  }
  const history = (Array.isArray(listed?.versions) ? listed.versions : []).find((v) => v?.version === version);
  const newest = Array.isArray(history?.entries) ? history.entries[0] : null;
  if (!newest || newest.kind === 'undo' || newest.archive !== archiveName) return null;
  // Entry times are written to the second: a second of slack before the start.
  const made = new Date(newest.time ?? '').getTime();
  return made >= startedAt - 1000 ? newest : null;
}

/** Reads the history again into the settings' row: the number kept and each version's list. */
export async function refreshRestoreHistory() {
  const summary = byId('history-summary');
  let listed;
  try {
    listed = await invoke('list_restore_history');
  } catch (error) {
    summary.textContent = `无法读取恢复历史: ${errorText(error)}`;
    byId('history-list').replaceChildren();
    return;
  }
  const versions = Array.isArray(listed?.versions) ? listed.versions : [];
  showKeep(Number.isSafeInteger(listed?.keep) ? listed.keep : null, versions.length > 0);
  const entries = versions.reduce((n, v) => n + (Array.isArray(v?.entries) ? v.entries.length : 0), 0);
  const bytes = versions.reduce((n, v) => n + (Number.isFinite(v?.bytes) ? v.bytes : 0), 0);
  if (versions.length === 0) {
    summary.textContent = '没有找到已安装的 SketchUp。';
  } else if (entries > 0) {
    summary.textContent = `共 ${entries} 条，占用 ${sizeText(bytes)}。每次恢复替换掉的内容保留在本机，可以撤销。`;
  } else if (listed.keep === 0) {
    summary.textContent = '已关闭：恢复时直接删除被替换的内容，无法撤销。';
  } else {
    summary.textContent = '还没有恢复历史。每次恢复替换掉的插件和设置会保留在这里，可以撤销。';
  }
  showVersions(versions.filter((v) => Array.isArray(v?.entries) && v.entries.length > 0));
}

function showKeep(keep, usable) {
  keepShown = keep;
  byId('history-keep-value').textContent = keep === null ? '-' : String(keep);
  byId('history-keep-less').disabled = !usable || keep === null || keep <= 0;
  byId('history-keep-more').disabled = !usable || keep === null || keep >= kMaxKeep;
}

async function changeKeep(step) {
  if (keepShown === null) return;
  const keep = Math.min(kMaxKeep, Math.max(0, keepShown + step));
  if (keep === keepShown) return;
  const before = keepShown;
  showKeep(keep, true);
  try {
    await invoke('set_restore_history_keep', { keep });
  } catch (error) {
    showKeep(before, true);
    showMessage(`无法保存设置: ${errorText(error)}`);
    return;
  }
  if (keep === 0) showMessage('今后的恢复不再保留历史，已有的恢复历史在下次恢复时删除。');
  await refreshRestoreHistory();
}

function showVersions(versions) {
  const list = byId('history-list');
  const rows = [];
  for (const history of versions) {
    const header = document.createElement('li');
    header.className = 'history-version';
    header.textContent = `SketchUp ${history.version} · ${history.entries.length} 条 · ${sizeText(history.bytes)}`;
    rows.push(header);
    for (const entry of history.entries) rows.push(entryRow(String(history.version), entry));
  }
  list.replaceChildren(...rows);
}

function entryRow(version, entry) {
  const row = document.createElement('li');
  row.className = 'history-entry';
  row.dataset.entry = String(entry.id);
  const time = document.createElement('span');
  time.className = 'history-time';
  time.textContent = entryTime(entry);
  const undo = document.createElement('button');
  undo.type = 'button';
  undo.className = 'btn-secondary btn-small history-undo';
  undo.textContent = '撤销到此前';
  undo.disabled = entry.readable !== true;
  undo.addEventListener('click', async () => {
    if (await undoHistoryEntry(version, entry, undo, refreshRestoreHistory)) focusList();
  });
  const remove = document.createElement('button');
  remove.type = 'button';
  remove.className = 'btn-secondary btn-small history-delete';
  remove.textContent = '删除';
  remove.addEventListener('click', () => deleteEntry(version, entry, remove));
  const what = document.createElement('span');
  what.className = 'history-what';
  what.textContent = entryWhat(entry);
  what.title = entryWhat(entry);
  const size = document.createElement('span');
  size.className = 'history-size';
  size.textContent = sizeText(entry.bytes);
  row.append(time, undo, remove, what, size);
  return row;
}

async function deleteEntry(version, entry, button) {
  const agreed = await askToConfirm(
    `删除 SketchUp ${version} 在 ${entryTime(entry)} 的这条恢复历史？\n\n${entryWhat(entry)}将被删除，之后无法再撤销到那一次之前。`,
    { title: '删除恢复历史', confirmLabel: '删除', cancelLabel: '取消' },
  );
  if (!agreed) return;
  showWorking(button, '正在删除...');
  try {
    await invoke('delete_restore_history_entry', { suVersion: version, entry: entry.id });
  } catch (error) {
    endWorking(button);
    button.textContent = '删除';
    button.disabled = false;
    showMessage(`删除失败: ${errorText(error)}`);
    return;
  }
  await refreshRestoreHistory();
  focusList();
}

// The clicked row is gone after a new listing; the keyboard goes on in the list.
function focusList() {
  if (byId('settings-modal').classList.contains('hidden')) return;
  (byId('history-list').querySelector('button:not([disabled])') ?? byId('history-keep-less')).focus();
}
