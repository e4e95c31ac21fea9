// The page's only way to the native side. The shell injects `window.nativeShell` before any
// page script runs; every view goes through these functions and never touches that object.
// Each function answers with a promise that settles exactly once: a missing or misbehaving
// shell becomes a rejection instead of an exception thrown into the caller.

function nativeShell() {
  const shell = window.nativeShell;
  if (!shell) throw new Error('原生接口不可用');
  return shell;
}

// Runs one shell call so that a synchronous throw and a rejected promise look the same.
async function call(operation) {
  return operation(nativeShell());
}

/**
 * Runs a native command with its named arguments (camelCase keys). Resolves with the command's
 * JSON result; rejects with its error text, which screens show as it comes.
 */
export function invoke(command, args = {}) {
  return call((shell) => shell.invoke(command, args));
}

export const appWindow = {
  show: () => call((shell) => shell.window.show()),
  setFocus: () => call((shell) => shell.window.setFocus()),
  minimize: () => call((shell) => shell.window.minimize()),
  close: () => call((shell) => shell.window.close()),
  setSize: (width, height) => call((shell) => shell.window.setSize(width, height)),
  /**
   * Takes over the window manager's close (Alt+F4, the task bar): the shell then leaves the
   * window open and `handler` decides, closing it through close() when it should.
   */
  onCloseRequest(handler) {
    window.addEventListener(kCloseRequestEvent, (event) => {
      event.preventDefault();
      handler();
    });
  },
};

// The cancelable event the shell sends to the page when the window is asked to close.
const kCloseRequestEvent = 'tidewell:close-request';

// The event the shell sends while a long command runs: detail {command, entriesDone,
// entriesTotal, bytesDone, bytesTotal}.
const kProgressEvent = 'tidewell:progress';

/**
 * Calls `handler(fraction)` with the share of the work done (0 to 1; bytes when there are any,
 * otherwise entries) each time the running command `command` reports its progress. Returns the
 * function that stops listening.
 */
export function onProgress(command, handler) {
  const listener = (event) => {
    const counts = event.detail ?? {};
    if (counts.command !== command) return;
    const share = (done, total) => (total > 0 ? Math.min(1, Math.max(0, done / total)) : null);
    handler(
        share(counts.bytesDone, counts.bytesTotal) ??
        share(counts.entriesDone, counts.entriesTotal) ?? 1);
  };
  window.addEventListener(kProgressEvent, listener);
  return () => window.removeEventListener(kProgressEvent, listener);
}

/** File-type filter of the program's archives, used by every file dialog of the page. */
export const QVL_FILTER = Object.freeze({ name: 'Quorvel Backup', extensions: ['qvl'] });

/** Native open dialog; resolves with the chosen path, or null when cancelled. */
export function openFileDialog(options) {
  return call((shell) => shell.dialog.open(options)).then(singlePath);
}

/** Native save dialog; resolves with the chosen path, or null when cancelled. */
export function saveFileDialog(options) {
  return call((shell) => shell.dialog.save(options)).then(singlePath);
}

// A dialog answers a path or nothing; an empty answer counts as cancelled.
function singlePath(answer) {
  if (Array.isArray(answer)) answer = answer[0];
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

/** Opens an address in the default browser. */
export function openUrl(url) {
  return call((shell) => shell.opener.openUrl(url));
}
