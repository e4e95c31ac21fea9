// The settings, about and update dialogs: the three stored appearance settings, the .qvl
// file association, the restore history (restore-history.js), the vendor link, the silent
// update check and the update installation.

import { vendorSiteHost, vendorSiteUrl } from './app-config.js';
import { invoke, openUrl } from './bridge.js';
import { byId, delay, errorText } from './controls.js';
import { showMessage } from './message-box.js';
import { onModalOpen, openModal } from './navigation.js';
import { refreshRestoreHistory, setupRestoreHistory } from './restore-history.js';
import { app } from './state.js';

const kThemeKey = 'qvl-theme';
const kStyleKey = 'qvl-style';
const kCompressionKey = 'qvl-compression';

const kBindLabel = '设为 .qvl 默认打开程序';
const kUnbindLabel = '取消设置 .qvl 默认打开程序';

// True while check_update runs, so a click on the about button doesn't start a second check.
let updateCheckRunning = false;
// What this system can install of the found update ({ url, sha256? }), as check_update names
// it; null when the published files are all for other systems, so the vendor site is offered.
let updateDownload = null;

/**
 * Applies the stored look and compression default, writing the defaults on first start, and
 * wires the three dialogs. Called once before the page reports it is loaded.
 */
export function setupSettings() {
  setupTheme();
  setupGlass();
  setupCompression();

  setupRestoreHistory();

  byId('btn-bind-env').addEventListener('click', toggleAssociation);
  onModalOpen('settings-modal', () => {
    refreshAssociation();
    refreshRestoreHistory();
  });
  onModalOpen('about-modal', showWinePrefix);

  byId('about-website').textContent = vendorSiteHost;
  byId('update-badge').addEventListener('click', openUpdateModal);
  byId('about-update-btn').addEventListener('click', () => {
    if (app.ONLINE_UPDATE_DATA) {
      openUpdateModal();
    } else {
      checkApplicationUpdate();
    }
  });
  byId('start-update-btn').addEventListener('click', installUpdate);
}

/** Shows the program's version in the about dialog. */
export function showAppVersion() {
  byId('about-version').textContent = `版本 ${app.APP_VERSION}`;
}

/** Names the Wine prefix the program works on in the about dialog, or hides the line. */
async function showWinePrefix() {
  const line = byId('about-wine-prefix');
  let prefix = null;
  try {
    prefix = await invoke('get_wine_prefix');
  } catch (error) {
    console.error('无法读取 Wine 环境:', error);
  }
  line.textContent = prefix ? `Wine 环境：${prefix}` : '';
  line.title = prefix ?? '';
  line.classList.toggle('hidden', !prefix);
}

/** Makes the about dialog's link open the vendor site in the default browser. */
export function wireVendorLink() {
  byId('about-website').addEventListener('click', (event) => {
    event.preventDefault();
    openUrl(vendorSiteUrl).catch((error) => console.error('无法打开链接:', error));
  });
}

// A stored value, written with its default first when it is missing (or, if asked, empty).
function storedSetting(key, fallback, { replaceEmpty }) {
  let value = localStorage.getItem(key);
  if (value === null || (replaceEmpty && value === '')) {
    value = fallback;
    localStorage.setItem(key, value);
  }
  return value;
}

function setupTheme() {
  const button = byId('theme-toggle');
  const apply = (theme) => {
    document.documentElement.setAttribute('data-theme', theme);
    button.textContent = theme === 'dark' ? '切换至亮色 ☀️' : '切换至暗色 🌙';
  };
  apply(storedSetting(kThemeKey, 'light', { replaceEmpty: true }));
  button.addEventListener('click', () => {
    const theme = document.documentElement.getAttribute('data-theme') === 'dark' ? 'light' : 'dark';
    apply(theme);
    localStorage.setItem(kThemeKey, theme);
  });
}

function setupGlass() {
  const toggle = byId('setting-glass');
  const apply = (glass) => {
    if (glass) {
      document.documentElement.setAttribute('data-style', 'glass');
    } else {
      document.documentElement.removeAttribute('data-style');
    }
  };
  toggle.checked = storedSetting(kStyleKey, 'solid', { replaceEmpty: true }) === 'glass';
  apply(toggle.checked);
  toggle.addEventListener('change', () => {
    apply(toggle.checked);
    localStorage.setItem(kStyleKey, toggle.checked ? 'glass' : 'solid');
  });
}

// The stored default also sets the backup screen's switch; that switch never stores anything.
function setupCompression() {
  const toggle = byId('setting-compression');
  const session = byId('session-compression');
  toggle.checked = storedSetting(kCompressionKey, 'false', { replaceEmpty: false }) === 'true';
  session.checked = toggle.checked;
  toggle.addEventListener('change', () => {
    localStorage.setItem(kCompressionKey, toggle.checked ? 'true' : 'false');
    session.checked = toggle.checked;
  });
}

function showAssociation(bound) {
  const button = byId('btn-bind-env');
  button.textContent = bound ? kUnbindLabel : kBindLabel;
  button.classList.toggle('bound', bound);
  button.dataset.bound = bound ? 'true' : 'false';
}

async function refreshAssociation() {
  let bound;
  try {
    bound = await invoke('check_qvl_extension_binding');
  } catch (error) {
    console.error('无法检查绑定状态', error);
    return;
  }
  showAssociation(bound === true);
}

async function toggleAssociation() {
  const button = byId('btn-bind-env');
  const wasBound = button.dataset.bound === 'true';
  button.textContent = wasBound ? '正在取消关联...' : '正在部署环境...';
  button.disabled = true;
  try {
    await invoke(wasBound ? 'unbind_qvl_extension' : 'bind_qvl_extension');
  } catch (error) {
    button.textContent = wasBound ? kUnbindLabel : kBindLabel;
    button.disabled = false;
    showMessage(`操作失败: ${errorText(error)}`);
    return;
  }
  button.textContent = wasBound ? '✅ 已取消关联' : '✅ 部署完成';
  await delay(2000);
  button.disabled = false;
  await refreshAssociation();
}

/**
 * Asks whether a newer version is published. Only the title-bar badge and the about
 * dialog's button tell the outcome; no dialog opens by itself.
 */
export async function checkApplicationUpdate() {
  if (updateCheckRunning) return;
  updateCheckRunning = true;
  const button = byId('about-update-btn');
  const badge = byId('update-badge');
  button.classList.remove('hidden', 'has-update', 'up-to-date');
  button.disabled = false;
  button.textContent = '正在检测更新...';
  let answer;
  try {
    answer = await invoke('check_update');
  } catch (error) {
    console.error('检查更新失败:', error);
    button.textContent = '检查更新失败 ↻';
    return;
  } finally {
    updateCheckRunning = false;
  }
  const status = answer?.status;
  if (status === 'has_update') {
    app.ONLINE_UPDATE_DATA = answer.data ?? {};
    updateDownload = answer.download ?? null;
    byId('start-update-btn').textContent = updateDownload ? '立即更新' : '前往官网下载';
    badge.classList.remove('hidden');
    button.classList.add('has-update');
    button.textContent = `➔ ${app.ONLINE_UPDATE_DATA.version ?? ''}`;
  } else if (status === 'no_update') {
    badge.classList.add('hidden');
    button.classList.add('up-to-date');
    button.textContent = '已是最新版';
    button.disabled = true;
  } else {
    badge.classList.add('hidden');
    button.textContent = '检查更新失败 ↻';
  }
}

function openUpdateModal() {
  const update = app.ONLINE_UPDATE_DATA;
  if (!update) return;
  byId('update-modal-version').textContent = `v${update.version ?? ''}`;
  byId('update-modal-time').textContent = update.update_time ?? '';
  showReleaseNotes(byId('update-modal-notes'), update.release_notes);
  openModal('update-modal');
}

// Release notes are plain text in which only a <br> tag means something: a new line.
function showReleaseNotes(element, notes) {
  const lines = String(notes ?? '').split(/<br\s*\/?>/i);
  element.replaceChildren();
  lines.forEach((line, index) => {
    if (index > 0) element.append(document.createElement('br'));
    element.append(line);
  });
}

async function installUpdate() {
  const update = app.ONLINE_UPDATE_DATA;
  if (!update) return;
  if (!updateDownload) {
    openUrl(vendorSiteUrl).catch((error) => console.error('无法打开链接:', error));
    return;
  }
  const button = byId('start-update-btn');
  button.textContent = '正在下载更新包...';
  button.disabled = true;
  const { url, sha256 } = updateDownload;
  try {
    await invoke('execute_update', { downloadUrl: url, onlineVersion: update.version, ...(sha256 ? { sha256 } : {}) });
  } catch (error) {
    button.textContent = '立即更新并重启';
    button.disabled = false;
    showMessage(`更新失败: ${errorText(error)}`);
    return;
  }
  // On success the program ends during the call; coming back means the restart failed.
  button.textContent = '重启失败，请手动重启程序';
}
