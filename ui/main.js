// Entry module of the page. It wires every screen before the page reports it is loaded,
// exposes the functions that the markup calls, and runs the two start-up handlers: A shows
// the window, reads the version, finishes restores a crash cut off, reads the command line and
// schedules the update check; B detects the installed SketchUp versions and wires the vendor
// link.

import { appWindow, invoke } from './bridge.js';
import { showFileInFolder, detectSuVersions, selectBackupVersion, setupBackupScreen } from './backup.js';
import { askToConfirm, setupMessageBox, showMessage } from './message-box.js';
import { closeModal, guardWindowClose, openModal, setupTitleBar, switchPanel } from './navigation.js';
import { checkAndProceedRestore, forceKillSu, openFromCommandLine, selectRestoreVersion, setupRestoreScreens } from './restore.js';
import { checkApplicationUpdate, setupSettings, showAppVersion, wireVendorLink } from './settings.js';
import { app } from './state.js';

// The update check waits this long after start-up, so the first screen is drawn first.
const kUpdateCheckDelayMs = 1000;

/** Picks a SketchUp version in the backup list ("backup") or the restore list ("restore"). */
function selectSuVersion(version, target) {
  if (target === 'backup') {
    selectBackupVersion(version);
  } else if (target === 'restore') {
    selectRestoreVersion(version);
  }
}

Object.assign(window, {
  switchPanel,
  openModal,
  closeModal,
  selectSuVersion,
  showFileInFolder,
  checkAndProceedRestore,
  forceKillSu,
});

// Closing while a backup or restore runs hides the window at once, while the program ends only
// when the work is done; the user is asked first.
async function mayCloseWindow() {
  const work = app.running.restore ? '恢复环境' : app.running.backup ? '创建环境备份' : null;
  if (!work) return true;
  return askToConfirm(`正在${work}，确定要退出吗？\n\n窗口将立即关闭，当前操作会在后台安全完成后程序再退出。`, {
    title: '确认退出',
    confirmLabel: '退出',
    cancelLabel: '继续等待',
  });
}

setupTitleBar();
setupMessageBox();
guardWindowClose(mayCloseWindow);
setupBackupScreen();
setupRestoreScreens();
setupSettings();

async function startUp() {
  try {
    await appWindow.show();
    await appWindow.setFocus();
  } catch (error) {
    console.error('请求窗口置前失败', error);
  }

  try {
    const version = await invoke('get_app_version');
    if (typeof version !== 'string') throw new Error('版本号不是文本');
    app.APP_VERSION = version;
  } catch (error) {
    console.error('获取系统版本号失败', error);
  }
  showAppVersion();

  await finishInterruptedRestores();

  try {
    await openFromCommandLine(await invoke('get_cli_args'));
  } catch (error) {
    console.warn('命令行解析跳过', error);
  }

  setTimeout(checkApplicationUpdate, kUpdateCheckDelayMs);
}

// A restore cut off by a crash or power loss is rolled back or forward before the user can start
// another one; the user is told what was recovered.
async function finishInterruptedRestores() {
  try {
    const recovered = await invoke('recover_interrupted_restores');
    if (typeof recovered === 'string' && recovered) showMessage(recovered);
  } catch (error) {
    console.error('检查中断的恢复失败', error);
  }
}

// The vendor link works whatever the detection yields.
async function detectSketchUp() {
  try {
    await detectSuVersions(selectSuVersion);
  } finally {
    wireVendorLink();
  }
}

document.addEventListener('DOMContentLoaded', () => {
  startUp();
  detectSketchUp();
});
