// Small helpers shared by the screens: element lookup, the action buttons' progress fill,
// the part toggles, the date stamp of default file names and timers.

import {onProgress} from './bridge.js';

export function byId(id) {
  return document.getElementById(id);
}

/** Sets the width of an action button's progress fill, in percent. */
export function setProgress(button, percent) {
  button.style.setProperty('--progress', `${percent}%`);
}

/**
 * Puts an action button into its working state: the label says what runs, the button takes
 * no clicks, and it is marked busy, which keeps it readable instead of greyed out.
 */
export function showWorking(button, label) {
  button.textContent = label;
  button.disabled = true;
  button.setAttribute('aria-busy', 'true');
}

/** Ends the working state; the caller sets the label and whether the button is usable. */
export function endWorking(button) {
  button.removeAttribute('aria-busy');
}

/**
 * Grows a button's fill from 0 by a random whole step in [minStep, maxStep) every `everyMs`,
 * never past `cap`, so it cannot reach 100 % before the work answers. Once the native command
 * `command` reports real progress, the fill follows that instead (below 100 % too), and it never
 * moves backwards. Returns the stop function.
 */
export function startProgressAnimation(button, {everyMs, cap, minStep, maxStep, command}) {
  let progress = 0;
  let reported = false;
  const advance = (percent) => {
    if (percent <= progress) return;
    progress = percent;
    setProgress(button, progress);
  };
  setProgress(button, 0);
  const timer = setInterval(() => {
    if (reported || progress >= cap) return;
    const step = minStep + Math.floor(Math.random() * (maxStep - minStep));
    advance(Math.min(cap, progress + step));
  }, everyMs);
  const stopListening = command ? onProgress(command, (fraction) => {
    reported = true;
    advance(Math.min(99, Math.floor(fraction * 100)));
  }) : () => {};
  return () => {
    clearInterval(timer);
    stopListening();
  };
}

/** A count as sent back to the native side: a whole number ≥ 0, anything else 0. */
export function wholeCount(value) {
  return Number.isSafeInteger(value) && value >= 0 ? value : 0;
}

/**
 * Shows a path in a one-line box that cuts it at its start, so the file name stays visible.
 * The inner element keeps the path left-to-right inside the box's right-to-left overflow.
 */
export function setPathText(element, path) {
  const text = document.createElement('span');
  text.textContent = path;
  element.replaceChildren(text);
  element.title = path;
}

/** Switches a part toggle on and makes it usable, or switches it off and disables it. */
export function setPartToggle(checkbox, included) {
  checkbox.checked = included;
  checkbox.disabled = !included;
  checkbox.closest('.toggle-switch').style.opacity = included ? '1' : '0.4';
}

/** Local date as YYMMDD, used in default archive names (14 January 2026 gives 260114). */
export function dateStamp(date = new Date()) {
  const two = (n) => String(n).padStart(2, '0');
  return two(date.getFullYear() % 100) + two(date.getMonth() + 1) + two(date.getDate());
}

/** A timestamp read as a date and shown in local time as YYYY-MM-DD; null when unreadable. */
export function localDate(text) {
  if (typeof text !== 'string' || text === '') return null;
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return null;
  const two = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Error text as the page shows it: the command's own message, unchanged. */
export function errorText(error) {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
