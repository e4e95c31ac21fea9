// The page frame: panels, dialogs, the title-bar menu and window buttons, and the two
// version lists. Screens hook into panel entry and dialog opening instead of being called
// from here, so this module knows no screen.

import { appWindow } from './bridge.js';
import { byId } from './controls.js';

const panelEnterHooks = new Map();
const modalOpenHooks = new Map();

/** Runs `hook` each time the panel becomes active. */
export function onPanelEnter(panelId, hook) {
  panelEnterHooks.set(panelId, hook);
}

/** Runs `hook` each time the dialog is opened. */
export function onModalOpen(modalId, hook) {
  modalOpenHooks.set(modalId, hook);
}

/** Shows one panel; chosen versions, archives, switches and texts keep their state. */
export function switchPanel(panelId) {
  for (const panel of document.querySelectorAll('.panel')) {
    panel.classList.toggle('active', panel.id === panelId);
  }
  panelEnterHooks.get(panelId)?.();
}

export function activePanelId() {
  return document.querySelector('.panel.active')?.id ?? null;
}

export function openModal(modalId) {
  byId(modalId).classList.remove('hidden');
  modalOpenHooks.get(modalId)?.();
}

export function closeModal(modalId) {
  byId(modalId).classList.add('hidden');
}

/** Menu button, minimise and close. Any click that reaches the page closes the menu. */
export function setupTitleBar() {
  const menu = byId('dropdown-menu');
  byId('menu-btn').addEventListener('click', (event) => {
    event.stopPropagation();
    menu.classList.toggle('hidden');
  });
  document.addEventListener('click', () => menu.classList.add('hidden'));

  byId('window-minimize').addEventListener('click', () => {
    appWindow.minimize().catch((error) => console.error('最小化窗口失败', error));
  });
  byId('window-close').addEventListener('click', () => {
    appWindow.close().catch((error) => console.error('关闭窗口失败', error));
  });
}

// Below this much free space under its box a version list opens upward.
const kDropUpThresholdPx = 160;

/** Wires a version box to its floating list. */
export function setupVersionList(displayId, dropdownId) {
  const display = byId(displayId);
  const dropdown = byId(dropdownId);
  display.addEventListener('click', (event) => {
    event.stopPropagation();
    const spaceBelow = window.innerHeight - display.getBoundingClientRect().bottom;
    dropdown.classList.toggle('drop-up', spaceBelow < kDropUpThresholdPx);
    dropdown.classList.toggle('hidden');
  });
  document.addEventListener('click', () => dropdown.classList.add('hidden'));
}

/** Replaces a list's entries with "SketchUp <v>" for each version, in the order given. */
export function fillVersionList(dropdownId, versions, onPick) {
  const dropdown = byId(dropdownId);
  dropdown.replaceChildren();
  for (const version of versions) {
    const option = document.createElement('div');
    option.className = 'select-option';
    option.textContent = `SketchUp ${version}`;
    option.addEventListener('click', () => onPick(version));
    dropdown.append(option);
  }
}

export function hideVersionList(dropdownId) {
  byId(dropdownId).classList.add('hidden');
}
