// The scripted double of window.nativeShell. It is injected before the page's scripts,
// records every call (commands by name; window, dialog and opener calls as "window.show",
// "dialog.save", "opener.openUrl", ...) and answers each from a script:
//
//   { result: value }            resolve with value
//   { error: text }              reject with text
//   { ..., delayMs: n }          answer after n ms of page time
//   { ..., hold: true }          answer only when the test calls release(name)
//
// A list of answers is used in order and its last entry repeats. An unscripted call is
// rejected, so a test notices a call it did not expect. With `forwardInvoke` set, commands
// without a scripted answer go to window.__tidewellInvoke (see cli-shell.js).

/** Window and opener answers every page gets unless a test overrides them. */
export const defaultShellScript = {
  'window.show': { result: null },
  'window.setFocus': { result: null },
  'window.minimize': { result: null },
  'window.close': { result: null },
  'window.setSize': { result: null },
  'window.startDragging': { result: null },
  'opener.openUrl': { result: null },
};

/** Command answers that let the page start quietly; tests override what they exercise. */
export const defaultCommandScript = {
  get_app_version: { result: '0.5.7' },
  get_cli_args: { result: ['/opt/tidewell/tidewell'] },
  recover_interrupted_restores: { result: '' },
  detect_su_versions: { result: ['2024', '2023'] },
  detect_restore_targets: { result: ['2024', '2023'] },
  calculate_env_size: { result: { env_count: 3, plugins_count: 5, shortcuts_count: 12, total_mb: 4.0 } },
  check_update: { result: { status: 'no_update' } },
  check_qvl_extension_binding: { result: false },
  read_archive_extensions: { result: { extensions: [], newer_source: null, target_ruby: null } },
  list_restore_history: { result: { keep: 3, versions: [] } },
};

/** Runs inside the page (serialised by Playwright); must not use anything from this module. */
export function installFakeShell({ script, forwardInvoke }) {
  const calls = [];
  const held = [];

  function nextAnswer(name) {
    const entry = script[name];
    if (Array.isArray(entry)) return entry.length > 1 ? entry.shift() : entry[0];
    return entry;
  }

  function answer(name, args) {
    calls.push({ name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
    const scripted = nextAnswer(name);
    if (scripted === undefined) {
      if (forwardInvoke && !name.includes('.')) return forward(name, args);
      return Promise.reject(`unscripted call: ${name}`);
    }
    return new Promise((resolve, reject) => {
      const settle = () => ('error' in scripted ? reject(scripted.error) : resolve(scripted.result));
      if (scripted.hold) {
        held.push({ name, settle });
      } else if (scripted.delayMs) {
        setTimeout(settle, scripted.delayMs);
      } else {
        settle();
      }
    });
  }

  async function forward(name, args) {
    const reply = await window.__tidewellInvoke(name, JSON.stringify(args ?? {}));
    if (reply.ok) return reply.value;
    throw reply.value;
  }

  window.__fakeShell = {
    calls,
    script,
    heldCount: (name) => held.filter((h) => h.name === name).length,
    release(name) {
      const index = held.findIndex((h) => h.name === name);
      if (index < 0) throw new Error(`nothing held for ${name}`);
      held.splice(index, 1)[0].settle();
    },
  };

  window.nativeShell = {
    invoke: (cmd, args) => answer(cmd, args),
    window: {
      show: () => answer('window.show'),
      setFocus: () => answer('window.setFocus'),
      minimize: () => answer('window.minimize'),
      close: () => answer('window.close'),
      setSize: (width, height) => answer('window.setSize', { width, height }),
      startDragging: () => answer('window.startDragging'),
    },
    dialog: {
      open: (options) => answer('dialog.open', options),
      save: (options) => answer('dialog.save', options),
    },
    opener: {
      openUrl: (url) => answer('opener.openUrl', { url }),
      revealItemInDir: (path) => answer('opener.revealItemInDir', { path }),
    },
  };
}
