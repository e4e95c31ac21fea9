// The page frame: panels, dialogs, the title-bar menu and window buttons, and the two
// version lists, with their keyboard path (Tab stays inside an open dialog, Esc closes the
// innermost open thing, arrow keys move in a version list). Screens hook into panel entry,
// dialog opening and the window's close instead of being called from here, so this module
// knows no screen.

import { appWindow } from './bridge.js';
import { byId } from './controls.js';

const panelEnterHooks = new Map();
const modalOpenHooks = new Map();
const modalCloseHooks = new Map();
// Where the keyboard focus was when each open dialog opened; it goes back there on closing.
const focusBeforeModal = new Map();
let closeGuard = null;

const kFocusable = 'button:not([disabled]), [href], input:not([disabled]), textarea:not([disabled]), '
  + '[tabindex]:not([tabindex="-1"])';

/** Runs `hook` each time the panel becomes active. */
export function onPanelEnter(panelId, hook) {
  panelEnterHooks.set(panelId, hook);
}

/** Runs `hook` each time the dialog is opened. */
export function onModalOpen(modalId, hook) {
  modalOpenHooks.set(modalId, hook);
}

/** Runs `hook` each time the dialog is closed, whichever way (✕, Esc, a button). */
export function onModalClose(modalId, hook) {
  modalCloseHooks.set(modalId, hook);
}

/**
 * Lets a screen stop the window from closing: `guard` answers a promise of true (close) or
 * false (stay open). Used for both the page's ✕ and the window manager's close.
 */
export function guardWindowClose(guard) {
  closeGuard = guard;
}

/** Shows one panel; chosen versions, archives, switches and texts keep their state. */
export function switchPanel(panelId) {
  const focusWasInContent = byId('app-content').contains(document.activeElement)
    || document.activeElement === document.body;
  for (const panel of document.querySelectorAll('.panel')) {
    panel.classList.toggle('active', panel.id === panelId);
  }
  panelEnterHooks.get(panelId)?.();
  // The control that switched is hidden now; the keyboard continues in the new panel.
  if (focusWasInContent && !topModal()) byId(panelId).querySelector(kFocusable)?.focus();
}

export function activePanelId() {
  return document.querySelector('.panel.active')?.id ?? null;
}

export function openModal(modalId) {
  const modal = byId(modalId);
  if (modal.classList.contains('hidden')) {
    // A menu entry is gone once the menu closes; the keyboard goes back to the menu's button.
    const active = document.activeElement;
    focusBeforeModal.set(modalId, byId('dropdown-menu').contains(active) ? byId('menu-btn') : active);
    modal.classList.remove('hidden');
  }
  modalOpenHooks.get(modalId)?.();
  if (modal === topModal()) focusInto(modal);
}

export function closeModal(modalId) {
  const modal = byId(modalId);
  if (modal.classList.contains('hidden')) return;
  modal.classList.add('hidden');
  const before = focusBeforeModal.get(modalId);
  focusBeforeModal.delete(modalId);
  modalCloseHooks.get(modalId)?.();
  const top = topModal();
  if (top) {
    if (!top.contains(document.activeElement)) focusInto(top);
  } else if (before && before.isConnected && before !== document.body) {
    before.focus();
  }
}

// Open dialogs lie on top of each other in page order; the last one takes the keyboard.
function topModal() {
  const open = document.querySelectorAll('.modal-overlay:not(.hidden)');
  return open.length ? open[open.length - 1] : null;
}

// A dialog's preferred control, else its first control other than ✕, else ✕.
function focusInto(modal) {
  const controls = focusableIn(modal);
  const target = modal.querySelector('[data-autofocus]:not([disabled]):not(.hidden)')
    ?? controls.find((c) => !c.classList.contains('modal-close')) ?? controls[0];
  target?.focus();
}

function focusableIn(root) {
  return [...root.querySelectorAll(kFocusable)].filter((e) => e.getClientRects().length > 0);
}

/** Asks the screens whether the window may close, then closes it. */
export async function requestWindowClose() {
  if (closeGuard && !(await closeGuard())) return;
  appWindow.close().catch((error) => console.error('关闭窗口失败', error));
}

/** Menu button, minimise and close, and the page-wide keys. Any click closes the menu. */
export function setupTitleBar() {
  const menu = byId('dropdown-menu');
  const menuButton = byId('menu-btn');
  const showMenu = (shown) => {
    menu.classList.toggle('hidden', !shown);
    menuButton.setAttribute('aria-expanded', String(shown));
  };
  menuButton.addEventListener('click', (event) => {
    event.stopPropagation();
    showMenu(menu.classList.contains('hidden'));
  });
  document.addEventListener('click', () => showMenu(false));
  // Leaving the menu with Tab closes it, as a click elsewhere would.
  menu.addEventListener('focusout', (event) => {
    if (!menu.contains(event.relatedTarget) && event.relatedTarget !== menuButton) showMenu(false);
  });

  byId('window-minimize').addEventListener('click', () => {
    appWindow.minimize().catch((error) => console.error('最小化窗口失败', error));
  });
  byId('window-close').addEventListener('click', requestWindowClose);
  appWindow.onCloseRequest(requestWindowClose);

  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      if (!menu.classList.contains('hidden')) {
        showMenu(false);
        menuButton.focus();
      } else if (topModal()) {
        closeModal(topModal().id);
      } else {
        return;
      }
      event.preventDefault();
    } else if (event.key === 'Tab' && topModal()) {
      keepTabInside(topModal(), event);
    }
  });
}

// Tab and Shift+Tab go round the dialog's own controls only.
function keepTabInside(modal, event) {
  const controls = focusableIn(modal);
  if (controls.length === 0) {
    event.preventDefault();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const inside = modal.contains(document.activeElement);
  if (event.shiftKey && (!inside || document.activeElement === first)) {
    last.focus();
    event.preventDefault();
  } else if (!event.shiftKey && (!inside || document.activeElement === last)) {
    first.focus();
    event.preventDefault();
  }
}

// Below this much free space under its box a version list opens upward.
const kDropUpThresholdPx = 160;

/**
 * Wires a version box to its floating list. Keys: Enter, Space or ↓ on the box open the list
 * on the chosen (or first) entry; ↑/↓, Home/End move; Enter or Space picks; Esc and Tab close.
 */
export function setupVersionList(displayId, dropdownId) {
  const display = byId(displayId);
  const dropdown = byId(dropdownId);
  const options = () => [...dropdown.querySelectorAll('[role="option"]')];
  const isOpen = () => !dropdown.classList.contains('hidden');
  const show = (open) => {
    if (open) {
      const spaceBelow = window.innerHeight - display.getBoundingClientRect().bottom;
      dropdown.classList.toggle('drop-up', spaceBelow < kDropUpThresholdPx);
    }
    dropdown.classList.toggle('hidden', !open);
    display.setAttribute('aria-expanded', String(open));
    display.closest('.glass-card')?.classList.toggle('list-open', open);
  };
  const focusOption = (index) => {
    const all = options();
    if (all.length) all[Math.max(0, Math.min(all.length - 1, index))].focus();
  };

  display.addEventListener('click', (event) => {
    event.stopPropagation();
    show(!isOpen());
  });
  display.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    if (!isOpen()) show(true);
    const chosen = options().findIndex((o) => o.getAttribute('aria-selected') === 'true');
    focusOption(chosen >= 0 ? chosen : 0);
  });
  // A keyboard click (Enter, Space) opens the list with the focus already on an entry.
  display.addEventListener('click', (event) => {
    if (event.detail === 0 && isOpen()) {
      const chosen = options().findIndex((o) => o.getAttribute('aria-selected') === 'true');
      focusOption(chosen >= 0 ? chosen : 0);
    }
  });
  dropdown.addEventListener('keydown', (event) => {
    const all = options();
    const at = all.indexOf(document.activeElement);
    const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: all.length - 1 };
    if (event.key in moves) {
      focusOption(moves[event.key]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      document.activeElement.click();
    } else if (event.key === 'Tab') {
      show(false);
      display.focus();
      return;
    } else {
      return;
    }
    event.preventDefault();
  });
  dropdown.addEventListener('click', (event) => {
    // A pick returns the keyboard to the box it was made from.
    if (event.target.closest('[role="option"]')) {
      show(false);
      display.focus();
    }
  });
  document.addEventListener('click', (event) => {
    if (!dropdown.contains(event.target)) show(false);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !isOpen()) return;
    show(false);
    display.focus();
    event.preventDefault();
  });
}

/**
 * Replaces a list's entries with "SketchUp <v>" for each version, in the order given, followed
 * by `note(version)` where that gives one.
 */
export function fillVersionList(dropdownId, versions, onPick, note = () => '') {
  const dropdown = byId(dropdownId);
  dropdown.replaceChildren();
  for (const version of versions) {
    const option = document.createElement('div');
    option.className = 'select-option';
    option.setAttribute('role', 'option');
    option.setAttribute('aria-selected', 'false');
    option.tabIndex = -1;
    option.textContent = `SketchUp ${version}${note(version)}`;
    option.addEventListener('click', () => {
      for (const other of dropdown.children) other.setAttribute('aria-selected', 'false');
      option.setAttribute('aria-selected', 'true');
      onPick(version);
    });
    dropdown.append(option);
  }
}

export function hideVersionList(dropdownId) {
  const dropdown = byId(dropdownId);
  dropdown.classList.add('hidden');
  const display = document.querySelector(`[aria-controls="${dropdownId}"]`);
  display?.setAttribute('aria-expanded', 'false');
  display?.closest('.glass-card')?.classList.remove('list-open');
}
