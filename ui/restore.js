// The restore and quick-restore screens: choosing or receiving an archive, showing what it
// holds, and the restore flow both share: an optional safety backup of the target, the check
// that SketchUp isn't running (with the offer to end it), the restore and its outcome.

import { QVL_FILTER, appWindow, invoke, openFileDialog, saveFileDialog } from './bridge.js';
import {
  byId, dateStamp, delay, endWorking, errorText, localDate, setPartToggle, setPathText, setProgress,
  showWorking, startProgressAnimation, wholeCount,
} from './controls.js';
import { chosenItems, hideArchiveItems, setupArchiveItems, showArchiveItems } from './archive-items.js';
import { showMessage } from './message-box.js';
import { findEntryOfRestore, undoHistoryEntry } from './restore-history.js';
import {
  activePanelId, closeModal, hideVersionList, onPanelEnter, openModal, setupVersionList,
  switchPanel,
} from './navigation.js';
import { app } from './state.js';

const kStartLabel = '开始恢复环境';
// The outcome, worded as news rather than as a button's action: the button does nothing more.
const kDoneLabel = '✅ 恢复成功！请启动 SketchUp 查看';
const kLockMarker = '[LOCK_ERROR]';

const kScreens = {
  restore: {
    button: 'start-restore-btn',
    undoButton: 'restore-undo-btn',
    autoBackup: 'restore-auto-backup',
    parts: ['restore-plugins', 'restore-shortcuts', 'restore-env'],
    version: () => byId('restore-su-version').value,
    // A restore needs a target version and an archive that was read without error.
    ready: () => byId('restore-su-version').value !== '' && archiveRead.restore,
  },
  quick: {
    button: 'qr-start-btn',
    undoButton: 'qr-undo-btn',
    autoBackup: 'qr-auto-backup',
    parts: ['qr-plugins', 'qr-shortcuts', 'qr-env'],
    // The version from the command line, as the screen shows it.
    version: () => byId('qr-version').textContent.replace(/^SU /, ''),
    ready: () => archiveRead.quick,
  },
};

// Whether each screen's archive was read successfully; only then may a restore start.
const archiveRead = { restore: false, quick: false };

// What each screen's undo button takes back: the history entry its last restore kept, with
// the version ({ version, entry }); no member while the button is hidden.
const undoOffers = new Map();

// app.running.restore is true from a start click until the flow ends, and while the
// SketchUp-running dialog's buttons run a check. The dialog's buttons and a newly picked
// version are usable meanwhile, so it keeps a second restore from running over the first.

/** Wires both screens; called once before the page reports it is loaded. */
export function setupRestoreScreens() {
  setupVersionList('restore-su-display', 'restore-su-dropdown');
  setupArchiveItems();
  byId('restore-file-display').addEventListener('click', chooseArchive);
  for (const id of kScreens.restore.parts) byId(id).addEventListener('change', resetRestoreButton);
  byId('start-restore-btn').addEventListener('click', () => startRestore(kScreens.restore));
  byId('qr-start-btn').addEventListener('click', () => startRestore(kScreens.quick));
  for (const screen of Object.values(kScreens)) {
    byId(screen.undoButton).addEventListener('click', () => undoLastRestore(screen));
  }
  onPanelEnter('panel-restore', resetRestoreButton);
}

/**
 * Command-line start: `--restore <path> <version>` opens the quick-restore screen for that
 * version, `--restore <path>` the restore screen with the archive filled in. Anything after
 * the version is ignored. A version that is not among the installed ones is never restored
 * to blindly: the restore screen opens with the archive filled in, says so and lets the user
 * pick one.
 */
export async function openFromCommandLine(args) {
  if (!Array.isArray(args)) throw new Error('命令行参数不是数组');
  const at = args.indexOf('--restore');
  if (at < 0 || at + 1 >= args.length) return;
  const path = String(args[at + 1]);
  app.currentRestoreFilePath = path;
  if (at + 2 >= args.length) {
    await openRestoreWithArchive(path);
    return;
  }
  const version = String(args[at + 2]);
  if (await isInstalled(version)) {
    await openQuickRestore(path, version);
    return;
  }
  await openRestoreWithArchive(path);
  showMessage(`没有找到已安装的 SketchUp ${version}，无法快速恢复。请在恢复页面选择要恢复到的版本。`);
}

// Whether the version can be restored to (installed, started or not); where detection fails,
// it is not known to be, and the user picks.
async function isInstalled(version) {
  try {
    const versions = await invoke('detect_restore_targets');
    return Array.isArray(versions) && versions.includes(version);
  } catch (error) {
    console.error('检测 SketchUp 版本失败:', error);
    return false;
  }
}

/** Picks the target version on the restore screen. */
export function selectRestoreVersion(version) {
  byId('restore-su-text').textContent = `SketchUp ${version}`;
  byId('restore-su-version').value = version;
  hideVersionList('restore-su-dropdown');
  resetRestoreButton();
  enableWhenReady(kScreens.restore);
  if (archiveRead.restore) showRestoreItems();
}

// The chosen archive's items, its extensions judged for the chosen version.
function showRestoreItems() {
  const path = app.currentRestoreFilePath;
  showArchiveItems(path, byId('restore-su-version').value,
    (p, v) => p === app.currentRestoreFilePath && v === byId('restore-su-version').value);
}

/** The SketchUp check and the restore; the SketchUp-running dialog's buttons run it again. */
export async function checkAndProceedRestore() {
  if (app.running.restore) return;
  app.running.restore = true;
  try {
    await checkThenRestore();
  } finally {
    app.running.restore = false;
  }
}

/** Ends SketchUp, gives the system a second to release its file locks, and checks again. */
export async function forceKillSu() {
  try {
    await invoke('kill_su_process');
  } catch (error) {
    console.error('结束 SketchUp 失败:', error);
    showMessage('强制结束进程失败，请打开任务管理器手动结束 SketchUp.exe');
    return;
  }
  await delay(1000);
  await checkAndProceedRestore();
}

// Only a button in the success state is reset; the quick-restore button never is.
function resetRestoreButton() {
  const button = byId('start-restore-btn');
  if (!button.classList.contains('success')) return;
  hideUndoOffer(kScreens.restore);
  button.textContent = kStartLabel;
  button.classList.remove('success');
  setProgress(button, 0);
  enableWhenReady(kScreens.restore);
}

// Outside a running flow and a shown success, a start button is usable exactly when its
// screen is ready.
function enableWhenReady(screen) {
  const button = byId(screen.button);
  if (app.running.restore || button.classList.contains('success')) return;
  button.disabled = !screen.ready();
}

async function openQuickRestore(path, version) {
  setPathText(byId('qr-file'), path);
  byId('qr-version').textContent = `SU ${version}`;
  try {
    await appWindow.setSize(720, 580);
  } catch (error) {
    console.error('调整窗口大小失败', error);
  }
  archiveRead.quick = false;
  try {
    showQuickDetails(await invoke('read_backup_info', { filePath: path }));
    archiveRead.quick = true;
  } catch (error) {
    console.error('读取备份信息失败:', error);
    byId('qr-info-os').textContent = '解析失败';
  }
  enableWhenReady(kScreens.quick);
  switchPanel('panel-quick-restore');
}

async function openRestoreWithArchive(path) {
  switchPanel('panel-restore');
  showArchivePath(path);
  await inspectArchive(path, { v1Label: '兼容模式 (v1)' });
}

async function chooseArchive() {
  let path;
  try {
    path = await openFileDialog({ title: '选择环境备份存档', filters: [QVL_FILTER], multiple: false });
  } catch (error) {
    showMessage(errorText(error));
    return;
  }
  if (!path) return;
  resetRestoreButton();
  showArchivePath(path);
  await inspectArchive(path, {});
}

function showArchivePath(path) {
  const text = byId('restore-file-text');
  setPathText(text, path);
  text.classList.add('has-file');
  app.currentRestoreFilePath = path;
  byId('backup-info-card').classList.remove('hidden');
}

// Reads an archive's description into the restore screen's details card.
async function inspectArchive(path, { v1Label }) {
  byId('info-os').textContent = '读取中...';
  for (const id of ['info-version', 'info-time', 'info-plugins-count', 'info-shortcuts-count', 'info-env-count']) {
    byId(id).textContent = '-';
  }
  for (const id of ['info-item-plugins', 'info-item-shortcuts', 'info-item-env']) byId(id).style.opacity = '1';
  byId('info-desc').textContent = '正在解析档案配置...';
  hideArchiveItems();
  archiveRead.restore = false;
  enableWhenReady(kScreens.restore);

  let info;
  try {
    info = await invoke('read_backup_info', { filePath: path });
  } catch (error) {
    if (app.currentRestoreFilePath !== path) return;
    console.error('读取备份信息失败:', error);
    byId('info-os').textContent = '❌ 解析失败';
    byId('info-desc').textContent = errorText(error);
    return;
  }
  // A later choice wins over a slow answer for an earlier one.
  if (app.currentRestoreFilePath !== path) return;
  archiveRead.restore = true;
  enableWhenReady(kScreens.restore);
  const data = asObject(info?.data);
  if (info?.engine === 'v1') {
    showLegacyDetails(data, v1Label);
  } else {
    showManifestDetails(data);
  }
  showRestoreItems();
}

function showManifestDetails(manifest) {
  const payload = asObject(manifest.payload);
  byId('info-os').textContent = `${creatorName(manifest.creator)} ${textOr(manifest.creator_version, '')}`;
  byId('info-version').textContent = `SketchUp ${textOr(manifest.su_version, '')}`;
  byId('info-time').textContent = localDate(manifest.created_at) ?? '-';
  const desc = textOr(manifest.description, '');
  byId('info-desc').textContent = desc === '' ? '无备注说明' : desc;

  showInfoPart('plugins', payload.has_plugins === true, `${textOr(payload.plugins_count, '?')} 个第三方插件`);
  showInfoPart('shortcuts', payload.has_shortcuts === true, `${textOr(payload.shortcuts_count, '?')} 个系统快捷键`);
  const env = payload.env_count;
  showInfoPart('env', payload.has_env === true, isPositive(env) ? `系统设置 + ${env} 个模板/样式` : '系统设置');
}

function showLegacyDetails(metadata, v1Label) {
  byId('info-os').textContent = v1Label ?? `澈岭集 ${textOr(metadata.manager_version, '未知版本')}`;
  byId('info-version').textContent = `SketchUp ${textOr(metadata.sketchup_version, '未知')}`;
  byId('info-time').textContent = localDate(metadata.created_at) ?? '-';
  byId('info-desc').textContent = '澈岭集旧版备份文件，将使用兼容模式恢复，需要网络连接支持。';
  showInfoPart('plugins', true, '包含');
  showInfoPart('shortcuts', metadata.includes_shortcuts === true, '包含');
  showInfoPart('env', false, '');
}

// One part of the restore screen: its cell and its toggle.
function showInfoPart(part, included, text) {
  byId(`info-item-${part}`).style.opacity = included ? '1' : '0.4';
  byId(`info-${part}-count`).textContent = included ? text : '未包含';
  setPartToggle(byId(`restore-${part}`), included);
}

function showQuickDetails(info) {
  const data = asObject(info?.data);
  if (info?.engine === 'v1') {
    byId('qr-info-os').textContent = '兼容模式 (v1)';
    const created = typeof data.created_at === 'string' ? data.created_at.split('T')[0] : '-';
    byId('qr-info-time').textContent = created;
    showQuickPart('plugins', true, '包含');
    showQuickPart('shortcuts', data.includes_shortcuts === true, '包含');
    showQuickPart('env', false, '');
    return;
  }
  const payload = asObject(data.payload);
  byId('qr-info-os').textContent = `${creatorName(data.creator)} ${textOr(data.creator_version, '')}`;
  byId('qr-info-time').textContent = localDate(data.created_at) ?? '-';
  // This compact screen shows a missing and a zero count alike, as "?".
  const quickCount = (value) => `${value === undefined || value === null || value === 0 ? '?' : value} 个`;
  showQuickPart('plugins', payload.has_plugins === true, quickCount(payload.plugins_count));
  showQuickPart('shortcuts', payload.has_shortcuts === true, quickCount(payload.shortcuts_count));
  const env = payload.env_count;
  showQuickPart('env', payload.has_env === true, isPositive(env) ? `参数设置 + ${env} 个项目` : '参数设置');
}

function showQuickPart(part, included, text) {
  byId(`qr-info-${part}-count`).textContent = included ? text : '未包含';
  setPartToggle(byId(`qr-${part}`), included);
}

function creatorName(creator) {
  if (creator === undefined || creator === null || creator === '') return '未知引擎';
  if (creator === 'Quorvel Manager') return '澈岭集';
  if (creator === 'Quorvel Sync') return '环境同步工具';
  return String(creator);
}

// Archive fields are outside input: anything may be missing or of another type.
function asObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

function textOr(value, fallback) {
  return value === undefined || value === null ? fallback : String(value);
}

function isPositive(value) {
  return typeof value === 'number' && value > 0;
}

function partStates(screen) {
  const [plugins, shortcuts, env] = screen.parts.map((id) => byId(id).checked);
  return { plugins, shortcuts, env };
}

async function startRestore(screen) {
  if (app.running.restore || !screen.ready()) return;
  const parts = partStates(screen);
  if (!parts.plugins && !parts.shortcuts && !parts.env) {
    showMessage('请至少勾选一项要恢复的内容！');
    return;
  }
  app.running.restore = true;
  try {
    if (byId(screen.autoBackup).checked && !(await makeSafetyBackup(screen, parts))) return;
    await checkThenRestore();
  } finally {
    app.running.restore = false;
  }
}

// Backs up exactly the parts of the target that the restore will overwrite. Answers whether
// the restore may go on.
async function makeSafetyBackup(screen, parts) {
  const button = byId(screen.button);
  const version = screen.version();
  if (app.neverStarted.has(version)) {
    console.log(`SketchUp ${version} 尚未启动过，没有需要备份的环境，跳过安全备份`);
    return true;
  }
  let outputPath;
  try {
    outputPath = await saveFileDialog({
      title: '选择原有环境的安全备份位置',
      filters: [QVL_FILTER],
      defaultPath: `AutoBackup_BeforeRestore_SU${version}_${dateStamp()}.qvl`,
    });
  } catch (error) {
    showMessage(errorText(error));
    return false;
  }
  if (!outputPath) return false;

  showWorking(button, '正在备份当前环境...');
  const flags = { backupPlugins: parts.plugins, backupShortcuts: parts.shortcuts, backupEnv: parts.env };
  try {
    const stats = (await invoke('calculate_env_size', { suVersion: version, ...flags })) ?? {};
    await invoke('create_backup', {
      suVersion: version,
      ...flags,
      desc: '执行恢复操作前自动生成的安全备份',
      outputPath,
      creatorVersion: app.APP_VERSION,
      useCompression: false,
      pluginsCount: wholeCount(stats.plugins_count),
      shortcutsCount: wholeCount(stats.shortcuts_count),
      envCount: wholeCount(stats.env_count),
    });
  } catch (error) {
    showMessage(`环境备份失败，为保护您的数据，恢复流程已终止。\n\n错误: ${errorText(error)}`);
    endWorking(button);
    button.textContent = kStartLabel;
    button.disabled = false;
    return false;
  }
  return true;
}

async function checkThenRestore() {
  const screen = activePanelId() === 'panel-quick-restore' ? kScreens.quick : kScreens.restore;
  const button = byId(screen.button);
  button.textContent = '正在检测系统环境...';

  let running;
  try {
    running = await invoke('check_su_running');
  } catch (error) {
    // Nothing has changed yet; the user is told why and may try again.
    showMessage(`无法检测 SketchUp 是否正在运行，恢复没有开始。\n\n详情: ${errorText(error)}`);
    endWorking(button);
    button.textContent = kStartLabel;
    button.disabled = false;
    return;
  }
  if (running === true) {
    openModal('su-running-modal');
    endWorking(button);
    button.textContent = kStartLabel;
    button.disabled = false;
    return;
  }
  closeModal('su-running-modal');

  showWorking(button, '正在安全解压并部署环境...');
  hideUndoOffer(screen);
  button.classList.remove('success');
  setProgress(button, 0);
  const stopAnimation = startProgressAnimation(button, {
    everyMs: 200,
    cap: 90,
    minStep: 2,
    maxStep: 10,
    command: 'execute_restore',
  });
  const parts = partStates(screen);
  // Only the restore screen shows the archive's items to choose from.
  const chosen = screen === kScreens.restore ? chosenItems() : null;
  const archive = app.currentRestoreFilePath;
  const version = screen.version();
  const startedAt = Date.now();
  let answer;
  try {
    answer = await invoke('execute_restore', {
      filePath: archive,
      suVersion: version,
      restorePlugins: parts.plugins,
      restoreShortcuts: parts.shortcuts,
      restoreEnv: parts.env,
      ...(chosen ? { chosenItems: chosen } : {}),
    });
  } catch (error) {
    stopAnimation();
    const text = errorText(error);
    if (text.includes(kLockMarker)) {
      openModal('lock-error-modal');
    } else {
      showMessage(`部署过程中发生错误，已自动触发安全回滚。\n\n详情: ${text}`);
    }
    endWorking(button);
    button.textContent = kStartLabel;
    setProgress(button, 0);
    button.disabled = false;
    return;
  }
  stopAnimation();
  endWorking(button);
  button.classList.add('success');
  setProgress(button, 100);
  button.textContent = kDoneLabel;
  const notes = restoreNotes(answer);
  if (notes) showMessage(`恢复已完成，另请留意：\n\n${notes}`);
  await offerUndo(screen, version, archive, startedAt);
}

// What a restore's answer adds to its success sentence: the old content that did not go into
// the history, folders left to delete, names a Windows target cannot hold. Empty when nothing.
function restoreNotes(answer) {
  return String(answer ?? '').replace(/^(环境部署完毕|旧版环境升级并部署完毕！)/, '').trim();
}

// Shows the screen's undo button when the restore kept what it replaced (history on).
async function offerUndo(screen, version, archive, startedAt) {
  const entry = await findEntryOfRestore(version, String(archive).split(/[\\/]/).pop(), startedAt);
  // A new restore or a reset may have come first.
  if (!entry || !byId(screen.button).classList.contains('success')) return;
  undoOffers.set(screen, { version, entry });
  byId(screen.undoButton).classList.remove('hidden');
}

function hideUndoOffer(screen) {
  undoOffers.delete(screen);
  byId(screen.undoButton).classList.add('hidden');
}

// Takes back the restore the screen just made; the screen is then ready for a new one.
async function undoLastRestore(screen) {
  const offer = undoOffers.get(screen);
  if (!offer) return;
  const undone = await undoHistoryEntry(offer.version, offer.entry, byId(screen.undoButton), async () => {
    hideUndoOffer(screen);
    const button = byId(screen.button);
    button.classList.remove('success');
    button.textContent = kStartLabel;
    setProgress(button, 0);
    button.disabled = false;
    enableWhenReady(screen);
  });
  if (undone) byId(screen.button).focus();
}
