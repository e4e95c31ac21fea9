// The page's own message box, in place of the browser's alert and confirm: the product's
// look, Chinese buttons, Esc and Enter, the keyboard kept inside while it is open. Messages
// that arrive while one is shown wait their turn. Texts are shown as text, line breaks kept.

import { byId } from './controls.js';
import { closeModal, onModalClose, openModal } from './navigation.js';

let queue = Promise.resolve();
let settleShown = null;

/** Tells the user something; resolves once the box is closed. */
export function showMessage(text) {
  return enqueue({ title: '提示', text, confirmLabel: '确定', cancelLabel: null }).then(() => {});
}

/**
 * Asks a yes-or-no question; resolves with true only for the confirm button. Esc, ✕ and the
 * cancel button answer false; the focus starts on the cancel button, the safe answer.
 */
export function askToConfirm(text, { title = '请确认', confirmLabel = '确定', cancelLabel = '取消' } = {}) {
  return enqueue({ title, text, confirmLabel, cancelLabel });
}

function enqueue(box) {
  const answer = queue.then(() => present(box));
  queue = answer.catch(() => {});
  return answer;
}

function present({ title, text, confirmLabel, cancelLabel }) {
  byId('message-title').textContent = title;
  byId('message-text').textContent = String(text);
  const ok = byId('message-ok');
  const cancel = byId('message-cancel');
  ok.textContent = confirmLabel;
  cancel.textContent = cancelLabel ?? '';
  cancel.classList.toggle('hidden', cancelLabel === null);
  (cancelLabel === null ? ok : cancel).toggleAttribute('data-autofocus', true);
  (cancelLabel === null ? cancel : ok).toggleAttribute('data-autofocus', false);
  return new Promise((resolve) => {
    settleShown = resolve;
    openModal('message-modal');
  });
}

/** Wires the box's buttons; called once before the page reports it is loaded. */
export function setupMessageBox() {
  const answer = (confirmed) => {
    const settle = settleShown;
    settleShown = null;
    closeModal('message-modal');
    settle?.(confirmed);
  };
  byId('message-ok').addEventListener('click', () => answer(true));
  byId('message-cancel').addEventListener('click', () => answer(false));
  byId('message-close').addEventListener('click', () => answer(false));
  // Esc closes the box through the frame; that counts as the cautious answer.
  onModalClose('message-modal', () => answer(false));
}
