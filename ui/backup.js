// The backup screen: detection of the installed SketchUp versions (it fills the restore
// screen's list as well, with the versions installed but never started, which can only be
// restored to), the environment statistics, writing an archive and revealing it.

import { QVL_FILTER, invoke, saveFileDialog } from './bridge.js';
import {
  byId, dateStamp, endWorking, errorText, setProgress, showWorking, startProgressAnimation, wholeCount,
} from './controls.js';
import { showMessage } from './message-box.js';
import { fillVersionList, hideVersionList, onPanelEnter, setupVersionList } from './navigation.js';
import { app } from './state.js';

const kStartLabel = '创建环境备份';
const kValueIds = ['val-plugins', 'val-shortcuts', 'val-env', 'val-size'];

// app.running.backup is true while a backup is being written. Picking a version enables the
// button, so this, not the button's state, keeps a second backup from starting meanwhile.

/** Wires the screen's controls; called once before the page reports it is loaded. */
export function setupBackupScreen() {
  setupVersionList('su-version-display', 'su-version-dropdown');
  byId('backup-su-version').addEventListener('change', onSelectionChanged);
  for (const id of ['backup-plugins', 'backup-shortcuts', 'backup-env']) {
    byId(id).addEventListener('change', onSelectionChanged);
  }
  byId('start-backup-btn').addEventListener('click', startBackup);
  onPanelEnter('panel-backup', resetBackupButton);
}

/**
 * Start-up detection: fills both version lists, entries calling `select(version, target)`.
 * Nothing is preselected; the start buttons stay disabled until the user picks a version.
 */
export async function detectSuVersions(select) {
  let versions;
  try {
    versions = await invoke('detect_su_versions');
  } catch (error) {
    console.error('检测版本失败:', error);
    byId('su-version-text').textContent = '读取失败';
    byId('restore-su-text').textContent = '读取失败';
    for (const id of kValueIds) byId(id).textContent = '无法检测';
    return;
  }
  if (!Array.isArray(versions)) versions = [];
  const targets = await restoreTargets(versions);
  app.neverStarted = new Set(targets.filter((v) => !versions.includes(v)));
  fillVersionList('su-version-dropdown', versions, (v) => select(v, 'backup'));
  fillVersionList('restore-su-dropdown', targets, (v) => select(v, 'restore'),
    (v) => (app.neverStarted.has(v) ? '（尚未启动过）' : ''));
  if (targets.length === 0) byId('restore-su-text').textContent = '未侦测到 SketchUp 环境';
  if (versions.length === 0) {
    byId('su-version-text').textContent = '未侦测到 SketchUp 环境';
    for (const id of kValueIds) byId(id).textContent = '无数据';
    byId('val-size').textContent = '0 MB';
  } else {
    // Detection is over; the cells wait for the user's choice, not for the program.
    for (const id of kValueIds) byId(id).textContent = '待选择版本';
  }
}

// The restore screen's choice: the installed versions and those never started yet. Where that
// cannot be asked, the installed ones.
async function restoreTargets(versions) {
  try {
    const targets = await invoke('detect_restore_targets');
    if (Array.isArray(targets)) return targets;
  } catch (error) {
    console.error('检测可恢复的版本失败:', error);
  }
  return versions;
}

/** Picks the version to back up. */
export function selectBackupVersion(version) {
  byId('su-version-text').textContent = `SketchUp ${version}`;
  const chosen = byId('backup-su-version');
  chosen.value = version;
  hideVersionList('su-version-dropdown');
  if (!app.running.backup) byId('start-backup-btn').disabled = false;
  chosen.dispatchEvent(new Event('change'));
}

/** Asks the native side to show a file in its folder; a failure is only logged. */
export async function showFileInFolder(path) {
  try {
    await invoke('show_in_folder', { path });
  } catch (error) {
    console.error('无法打开文件夹: ', error);
  }
}

function selectedParts() {
  return {
    plugins: byId('backup-plugins').checked,
    shortcuts: byId('backup-shortcuts').checked,
    env: byId('backup-env').checked,
  };
}

function onSelectionChanged() {
  resetBackupButton();
  refreshStatistics();
}

// Each change starts its own call; answers are applied in the order they arrive.
async function refreshStatistics() {
  const version = byId('backup-su-version').value;
  if (!version) return;
  const parts = selectedParts();
  for (const id of kValueIds) byId(id).textContent = '计算中...';

  let stats;
  try {
    stats = await invoke('calculate_env_size', {
      suVersion: version,
      backupPlugins: parts.plugins,
      backupShortcuts: parts.shortcuts,
      backupEnv: parts.env,
    });
  } catch (error) {
    console.error('环境统计失败:', error);
    for (const id of kValueIds) byId(id).textContent = '读取失败';
    return;
  }
  stats ??= {};
  const counts = {
    plugins: wholeCount(stats.plugins_count),
    shortcuts: wholeCount(stats.shortcuts_count),
    env: wholeCount(stats.env_count),
  };
  app.currentEnvStats = counts;

  showCell('item-plugins', 'val-plugins', parts.plugins, `${counts.plugins} 个第三方插件`);
  showCell('item-shortcuts', 'val-shortcuts', parts.shortcuts, `${counts.shortcuts} 个系统快捷键`);
  const envText = counts.env > 0 ? `系统设置 + ${counts.env} 个模板/样式` : '系统设置';
  showCell('item-env', 'val-env', parts.env, envText);
  const anyPart = parts.plugins || parts.shortcuts || parts.env;
  showCell('item-size', 'val-size', anyPart, `约 ${stats.total_mb ?? 0} MB`);
}

// A cell that is taken out leaves its width to the others.
function showCell(cellId, valueId, shown, text) {
  byId(cellId).classList.toggle('hidden', !shown);
  if (shown) byId(valueId).textContent = text;
}

// Makes the button ready again after a success; otherwise leaves it alone.
function resetBackupButton() {
  const button = byId('start-backup-btn');
  if (!button.classList.contains('success')) return;
  button.textContent = kStartLabel;
  button.classList.remove('success');
  setProgress(button, 0);
  button.disabled = false;
  byId('backup-result-msg').classList.add('hidden');
}

async function startBackup() {
  if (app.running.backup) return;
  app.running.backup = true;
  try {
    await writeBackup();
  } finally {
    app.running.backup = false;
  }
}

async function writeBackup() {
  const button = byId('start-backup-btn');
  const resultLine = byId('backup-result-msg');
  const version = byId('backup-su-version').value;
  const desc = byId('backup-desc').value;
  const useCompression = byId('session-compression').checked;
  const parts = selectedParts();

  if (!parts.plugins && !parts.shortcuts && !parts.env) {
    showMessage('请至少选择一项需要备份的内容！');
    return;
  }

  let outputPath;
  try {
    outputPath = await saveFileDialog({
      filters: [QVL_FILTER],
      defaultPath: `MyBackup_SU${version}_${dateStamp()}.qvl`,
    });
  } catch (error) {
    showMessage(errorText(error));
    return;
  }
  if (!outputPath) return;

  showWorking(button, '正在封装环境数据...');
  button.classList.remove('success');
  setProgress(button, 0);
  resultLine.classList.add('hidden');
  const stopAnimation = startProgressAnimation(button, {
    everyMs: 150,
    cap: 85,
    minStep: 5,
    maxStep: 20,
    command: 'create_backup',
  });

  const { plugins, shortcuts, env } = app.currentEnvStats;
  try {
    await invoke('create_backup', {
      suVersion: version,
      backupPlugins: parts.plugins,
      backupShortcuts: parts.shortcuts,
      backupEnv: parts.env,
      desc,
      outputPath,
      creatorVersion: app.APP_VERSION,
      useCompression,
      pluginsCount: plugins,
      shortcutsCount: shortcuts,
      envCount: env,
    });
  } catch (error) {
    stopAnimation();
    endWorking(button);
    button.textContent = kStartLabel;
    setProgress(button, 0);
    button.disabled = false;
    resultLine.classList.add('error');
    resultLine.textContent = `❌ 备份失败: ${errorText(error)}`;
    resultLine.classList.remove('hidden');
    return;
  }
  stopAnimation();
  endWorking(button);
  setProgress(button, 100);
  button.classList.add('success');
  button.textContent = '✅ 备份创建成功';

  // A button, so the keyboard reaches it too; a long path is cut at its start to keep the line
  // to one and the file name in view.
  const link = document.createElement('button');
  link.type = 'button';
  link.className = 'saved-path-link';
  link.title = '点击在文件夹中显示';
  const text = document.createElement('span');
  text.textContent = outputPath;
  link.append(text);
  link.addEventListener('click', () => showFileInFolder(outputPath));
  resultLine.classList.remove('error');
  resultLine.replaceChildren('已保存至: ', link);
  resultLine.classList.remove('hidden');
}
