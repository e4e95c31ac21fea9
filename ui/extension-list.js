// The restore screen's extension list: what the chosen archive's Plugins tree holds, each
// extension's name, version and whether it will load in the target SketchUp, with a warning
// beside the summary when any may not. It opens over the screen from the details card's title
// row and closes with Esc, a second click or a click elsewhere.

import { invoke } from './bridge.js';
import { byId } from './controls.js';

/** Wires the summary button; called once before the page reports it is loaded. */
export function setupExtensionList() {
  const toggle = byId('extension-toggle');
  const panel = byId('extension-panel');
  toggle.addEventListener('click', (event) => {
    event.stopPropagation();
    showPanel(panel.classList.contains('hidden'));
  });
  document.addEventListener('click', (event) => {
    if (!byId('extension-summary').contains(event.target)) showPanel(false);
  });
  byId('extension-summary').addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || panel.classList.contains('hidden')) return;
    showPanel(false);
    toggle.focus();
    event.preventDefault();
    event.stopPropagation();
  });
}

/** Nothing shown until an archive's list has been read. */
export function hideExtensions() {
  showPanel(false);
  byId('extension-summary').classList.add('hidden');
}

/**
 * Reads and shows the extensions of `path` with their verdicts for `version` ('' before one is
 * picked). `isCurrent(path, version)` tells whether the screen still shows them when the answer
 * comes; a later choice wins. A failure only hides the list: the details card says the rest.
 */
export async function showExtensions(path, version, isCurrent) {
  let answer;
  try {
    answer = await invoke('read_archive_extensions', { filePath: path, suVersion: version });
  } catch (error) {
    console.error('读取插件清单失败:', error);
    if (isCurrent(path, version)) hideExtensions();
    return;
  }
  if (!isCurrent(path, version)) return;
  const extensions = Array.isArray(answer?.extensions) ? answer.extensions : [];
  if (extensions.length === 0) {
    hideExtensions();
    return;
  }
  const doubtful = extensions.filter((e) => e && e.fit !== undefined && e.fit !== 'fits').length;
  byId('extension-count').textContent = `(${extensions.length})`;
  const warning = byId('extension-warning');
  warning.textContent = doubtful > 0 ? `⚠ ${doubtful} 个可能无法加载` : '';
  warning.classList.toggle('hidden', doubtful === 0);

  const notes = [];
  if (typeof answer.newer_source === 'string') {
    notes.push([`档案来自较新的 SketchUp ${answer.newer_source}，其中的插件和设置可能不被 SketchUp ${version} 支持。`, true]);
  }
  if (version === '') {
    notes.push(['选择恢复版本后，这里会显示每个插件能否在该版本中加载。', false]);
  } else if (doubtful > 0) {
    notes.push([`有 ${doubtful} 个插件可能无法在 SketchUp ${version} 中加载，恢复后请逐一检查。`, true]);
  } else {
    const ruby = typeof answer.target_ruby === 'string' ? `（Ruby ${answer.target_ruby}）` : ' ';
    notes.push([`这些插件都可以在 SketchUp ${version}${ruby}中加载。`, false]);
  }
  byId('extension-notes').replaceChildren(...notes.map(([text, warn]) => {
    const line = document.createElement('p');
    line.textContent = text;
    if (warn) line.className = 'warning';
    return line;
  }));
  byId('extension-list').replaceChildren(...extensions.map(extensionRow));
  byId('extension-summary').classList.remove('hidden');
}

// Archive content is outside input: every field may be missing or of another type.
function extensionRow(extension) {
  const text = (value) => (typeof value === 'string' && value !== '' ? value : null);
  const row = document.createElement('li');
  const name = document.createElement('span');
  name.className = 'extension-name';
  name.textContent = text(extension?.display_name) ?? text(extension?.name) ?? '?';
  name.title = name.textContent;
  const version = document.createElement('span');
  version.className = 'extension-version';
  const facts = [text(extension?.version) ? `版本 ${extension.version}` : '版本未知'];
  if (extension?.encrypted === true) facts.push('已加密');
  version.textContent = facts.join(' · ');
  row.append(name, version);
  if (text(extension?.verdict)) {
    const verdict = document.createElement('span');
    const fit = { fits: 'fits', may_not_load: 'may-not-load' }[extension.fit] ?? 'unknown';
    verdict.className = `extension-verdict ${fit}`;
    verdict.textContent = extension.verdict;
    row.append(verdict);
  }
  return row;
}

function showPanel(open) {
  byId('extension-panel').classList.toggle('hidden', !open);
  byId('extension-toggle').setAttribute('aria-expanded', String(open));
}
