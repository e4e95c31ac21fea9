// The restore screen's list of what the chosen archive's trees hold: each extension with its
// version and whether it will load in the target SketchUp, then the templates and styles. Every
// row has a box: a restore takes only the ticked items, and the target keeps its other items as
// they are. A warning beside the summary counts the ticked extensions that may not load. The
// list opens over the screen from the details card's title row and closes with Esc, a second
// click or a click elsewhere.

import { invoke } from './bridge.js';
import { byId } from './controls.js';

const kGroups = [
  { tree: 'Plugins', title: '插件' },
  { tree: 'Templates', title: '模板' },
  { tree: 'Styles', title: '样式' },
];

// What the list shows: { tree, name, fit } per item, and the answer's notes.
let shown = { items: [], version: '', newerSource: null, targetRuby: null };

/** Wires the summary button; called once before the page reports it is loaded. */
export function setupArchiveItems() {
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
  byId('extension-list').addEventListener('change', showSummary);
}

/** Nothing shown, and nothing chosen, until an archive's list has been read. */
export function hideArchiveItems() {
  showPanel(false);
  shown = { items: [], version: '', newerSource: null, targetRuby: null };
  byId('extension-summary').classList.add('hidden');
}

/**
 * The trees to restore in part, as execute_restore takes them: for each tree with an unticked
 * item, the names of its ticked ones. Null while every item is ticked (the whole restore).
 */
export function chosenItems() {
  const boxes = [...byId('extension-list').querySelectorAll('input[type="checkbox"]')];
  if (boxes.every((box) => box.checked)) return null;
  const chosen = {};
  for (const box of boxes) {
    const { tree, name } = box.dataset;
    if (!boxes.some((other) => other.dataset.tree === tree && !other.checked)) continue;
    chosen[tree] ??= [];
    if (box.checked) chosen[tree].push(name);
  }
  return chosen;
}

/**
 * Reads and shows the items of `path` with the extensions' verdicts for `version` ('' before one
 * is picked). `isCurrent(path, version)` tells whether the screen still shows them when the
 * answer comes; a later choice wins. The ticks survive a new version for the same archive. A
 * failure only hides the list: the details card says the rest.
 */
export async function showArchiveItems(path, version, isCurrent) {
  let answer;
  try {
    answer = await invoke('read_archive_extensions', { filePath: path, suVersion: version });
  } catch (error) {
    console.error('读取档案清单失败:', error);
    if (isCurrent(path, version)) hideArchiveItems();
    return;
  }
  if (!isCurrent(path, version)) return;
  const unticked = new Set([...byId('extension-list').querySelectorAll('input:not(:checked)')]
    .map((box) => `${box.dataset.tree}/${box.dataset.name}`));
  const text = (value) => (typeof value === 'string' && value !== '' ? value : null);
  const extensions = (Array.isArray(answer?.extensions) ? answer.extensions : [])
    .filter((e) => text(e?.name))
    .map((e) => ({ ...e, tree: 'Plugins' }));
  const others = (Array.isArray(answer?.items) ? answer.items : [])
    .filter((item) => text(item?.name) && kGroups.some((g) => g.tree === item.tree));
  shown = {
    items: [...extensions, ...others],
    version,
    newerSource: text(answer?.newer_source),
    targetRuby: text(answer?.target_ruby),
  };
  if (shown.items.length === 0) {
    hideArchiveItems();
    return;
  }
  byId('extension-list').replaceChildren(...kGroups.flatMap(({ tree, title }) => {
    const items = shown.items.filter((item) => item.tree === tree);
    if (items.length === 0) return [];
    const heading = document.createElement('li');
    heading.className = 'item-group';
    heading.textContent = title;
    return [heading, ...items.map((item) => itemRow(item, !unticked.has(`${tree}/${item.name}`)))];
  }));
  byId('extension-summary').classList.remove('hidden');
  showSummary();
}

// The summary button's count, the warning beside it and the notes above the list, from the
// ticked items.
function showSummary() {
  const boxes = [...byId('extension-list').querySelectorAll('input[type="checkbox"]')];
  const ticked = new Set(boxes.filter((b) => b.checked).map((b) => `${b.dataset.tree}/${b.dataset.name}`));
  const doubtful = shown.items.filter((item) => item.tree === 'Plugins' && ticked.has(`Plugins/${item.name}`)
    && item.fit !== undefined && item.fit !== 'fits').length;
  byId('extension-count').textContent = ticked.size === boxes.length
    ? `(${boxes.length})` : `(已选 ${ticked.size}/${boxes.length})`;
  const warning = byId('extension-warning');
  warning.textContent = doubtful > 0 ? `⚠ ${doubtful} 个插件可能无法加载` : '';
  warning.classList.toggle('hidden', doubtful === 0);

  const { version } = shown;
  const notes = [];
  if (shown.newerSource) {
    notes.push([`档案来自较新的 SketchUp ${shown.newerSource}，其中的插件和设置可能不被 SketchUp ${version} 支持。`, true]);
  }
  if (version === '') {
    notes.push(['选择恢复版本后，这里会显示每个插件能否在该版本中加载。', false]);
  } else if (doubtful > 0) {
    notes.push([`有 ${doubtful} 个选中的插件可能无法在 SketchUp ${version} 中加载，恢复后请逐一检查。`, true]);
  } else {
    const ruby = shown.targetRuby ? `（Ruby ${shown.targetRuby}）` : ' ';
    notes.push([`选中的插件都可以在 SketchUp ${version}${ruby}中加载。`, false]);
  }
  notes.push(['只恢复勾选的项目；未勾选的项目在目标中保持原样。', false]);
  byId('extension-notes').replaceChildren(...notes.map(([line, warn]) => {
    const paragraph = document.createElement('p');
    paragraph.textContent = line;
    if (warn) paragraph.className = 'warning';
    return paragraph;
  }));
}

// Archive content is outside input: every field may be missing or of another type.
function itemRow(item, ticked) {
  const text = (value) => (typeof value === 'string' && value !== '' ? value : null);
  const row = document.createElement('li');
  const label = document.createElement('label');
  label.className = 'item-choice';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = ticked;
  box.dataset.tree = item.tree;
  box.dataset.name = item.name;
  const name = document.createElement('span');
  name.className = 'extension-name';
  name.textContent = text(item.display_name) ?? item.name;
  name.title = name.textContent;
  label.append(box, name);
  row.append(label);
  if (item.tree !== 'Plugins') return row;

  const version = document.createElement('span');
  version.className = 'extension-version';
  const facts = [text(item.version) ? `版本 ${item.version}` : '版本未知'];
  if (item.encrypted === true) facts.push('已加密');
  version.textContent = facts.join(' · ');
  row.append(version);
  if (text(item.verdict)) {
    const verdict = document.createElement('span');
    const fit = { fits: 'fits', may_not_load: 'may-not-load' }[item.fit] ?? 'unknown';
    verdict.className = `extension-verdict ${fit}`;
    verdict.textContent = item.verdict;
    row.append(verdict);
  }
  return row;
}

function showPanel(open) {
  byId('extension-panel').classList.toggle('hidden', !open);
  byId('extension-toggle').setAttribute('aria-expanded', String(open));
}
