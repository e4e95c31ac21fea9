// Opens the page in headless Chromium with a double of the native shell, and offers the
// few waits and checks the page tests share. Local storage starts empty for every page
// unless a test seeds it. The page's own message box stands in for the browser's alert: a
// test reads the messages it showed, and any native alert or confirm fails the test.

import assert from 'node:assert/strict';
import { after } from 'node:test';
import { chromium } from 'playwright-core';
import { defaultCommandScript, defaultShellScript, installFakeShell } from './fake-shell.js';
import { startUiServer } from './server.js';

const kChromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-sync',
  '--disable-quic',
];

const kWindowSize = { width: 860, height: 685 };

// A browser is slow to start, so the tests of one file share one; each page gets a context
// of its own (fresh storage, its own clock), which takes milliseconds. The browser keeps no
// profile on disk.
let sharedBrowser = null;
after(async () => {
  if (sharedBrowser) await (await sharedBrowser).close();
});

function browser() {
  sharedBrowser ??= chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kChromiumArgs });
  return sharedBrowser;
}

// Runs inside the page: notes the text of each message the page's message box shows.
function recordMessages() {
  window.__shownMessages = [];
  document.addEventListener('DOMContentLoaded', () => {
    const box = document.getElementById('message-modal');
    if (!box) return;
    new MutationObserver(() => {
      if (!box.classList.contains('hidden')) {
        window.__shownMessages.push(document.getElementById('message-text').textContent);
      }
    }).observe(box, { attributes: true, attributeFilter: ['class'] });
  });
}

/**
 * Opens the page. Options:
 *   script         answers of the fake shell, merged over the default ones
 *   storage        local-storage entries seeded before the first load
 *   clock          a Date: the page's clock starts there, paused; tests move it on
 *   beforeLoad     async (page) => {} run before navigation (e.g. exposing the CLI)
 *   loaded         false: return once navigation started, without waiting for the
 *                  document to load (for a test that holds some of its files back)
 *   forwardInvoke  send unscripted commands to window.__tidewellInvoke (no default
 *                  command answers then)
 *   overrides      files the server answers instead of ui/'s own
 *   viewport       window size, 860 × 685 by default
 * The page is closed after the test `t`.
 */
export async function openUi(t, options = {}) {
  const server = await startUiServer({ overrides: options.overrides });
  const context = await (await browser()).newContext({
    viewport: options.viewport ?? kWindowSize,
    timezoneId: 'Asia/Shanghai',
    reducedMotion: 'reduce',
    locale: 'zh-CN',
  });
  const page = await context.newPage();
  const ui = new PageUnderTest(page);
  t.after(async () => {
    await context.close();
    await server.close();
    assert.deepEqual(ui.nativeDialogs, [], 'the page opened a browser dialog instead of its own');
  });

  page.on('dialog', (dialog) => {
    ui.nativeDialogs.push(`${dialog.type()}: ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });
  await page.addInitScript(recordMessages);
  page.on('console', (message) => ui.console.push(message.text()));
  page.on('pageerror', (error) => ui.pageErrors.push(error.message));

  if (options.storage) {
    await page.addInitScript((entries) => {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, options.storage);
  }
  await page.addInitScript(installFakeShell, {
    script: {
      ...defaultShellScript,
      ...(options.forwardInvoke ? {} : defaultCommandScript),
      // A test's installed versions are also its restore targets unless it says otherwise.
      ...(options.script?.detect_su_versions
        ? { detect_restore_targets: options.script.detect_su_versions } : {}),
      ...options.script,
    },
    forwardInvoke: options.forwardInvoke ?? false,
  });
  if (options.clock) {
    // Installed well before, since pausing can only move the clock forward and
    // the installed clock runs on until then (for seconds on a loaded machine).
    await page.clock.install({ time: options.clock.getTime() - 60_000 });
    await page.clock.pauseAt(options.clock);
  }
  if (options.beforeLoad) await options.beforeLoad(page);

  if (options.loaded === false) {
    await page.goto(server.url, { waitUntil: 'commit' });
    return ui;
  }
  await page.goto(server.url);
  await page.waitForFunction(() => document.readyState === 'complete', null, { polling: 20 });
  return ui;
}

class PageUnderTest {
  constructor(page) {
    this.page = page;
    /** Browser alert, confirm and prompt boxes; the page must never open one. */
    this.nativeDialogs = [];
    /** Console lines of the page. */
    this.console = [];
    /** Uncaught page errors; every test expects none. */
    this.pageErrors = [];
  }

  /** Recorded calls of the shell double, optionally of one name only. */
  calls(name) {
    return this.page.evaluate((n) => window.__fakeShell.calls.filter((c) => !n || c.name === n), name);
  }

  /** Changes the answer of the shell double for later calls. */
  answer(name, scripted) {
    return this.page.evaluate(([n, s]) => {
      window.__fakeShell.script[n] = s;
    }, [name, scripted]);
  }

  /** Settles the oldest held call of that name. */
  release(name) {
    return this.page.evaluate((n) => window.__fakeShell.release(n), name);
  }

  /** Waits for the count-th call of a name and answers its arguments. */
  async waitForCall(name, count = 1) {
    await this.page.waitForFunction(
      ([n, c]) => window.__fakeShell.calls.filter((call) => call.name === n).length >= c,
      [name, count], { polling: 20, timeout: 5000 });
    return (await this.calls(name))[count - 1].args;
  }

  /** Waits until a call of that name is held open. */
  waitForHeld(name) {
    return this.page.waitForFunction((n) => window.__fakeShell.heldCount(n) > 0, name,
      { polling: 20, timeout: 5000 });
  }

  /** Texts of the messages the page's message box showed so far, in order. */
  messages() {
    return this.page.evaluate(() => window.__shownMessages);
  }

  /**
   * Waits for the count-th message of the page's message box, presses its confirm button
   * (as the user would to go on) and answers the message's text.
   */
  async waitForAlert(count = 1) {
    await this.page.waitForFunction((c) => window.__shownMessages.length >= c, count,
      { polling: 20, timeout: 5000 })
      .catch(async () => assert.fail(`expected ${count} message(s), saw ${JSON.stringify(await this.messages())}`));
    await this.dismissMessage();
    return (await this.messages())[count - 1];
  }

  /** Presses the message box's confirm button if the box is open. */
  async dismissMessage() {
    if (await this.page.isVisible('#message-modal')) await this.page.click('#message-ok');
  }

  async waitForConsole(fragment) {
    const deadline = Date.now() + 5000;
    while (!this.console.some((line) => line.includes(fragment)) && Date.now() < deadline) {
      await sleep(20);
    }
    assert.ok(this.console.some((line) => line.includes(fragment)),
      `console never said "${fragment}"; it said:\n${this.console.join('\n')}`);
  }

  /** Waits for an element's text, then asserts it, so a mismatch shows both texts. */
  async expectText(selector, expected) {
    await this.page
      .waitForFunction(([s, e]) => document.querySelector(s)?.textContent === e, [selector, expected],
        { polling: 20, timeout: 3000 })
      .catch(() => {});
    assert.equal(await this.page.textContent(selector), expected, `text of ${selector}`);
  }

  /** Asserts visibility after letting the page settle to it. */
  async expectVisible(selector, visible = true) {
    await this.page
      .waitForSelector(selector, { state: visible ? 'visible' : 'hidden', timeout: 3000 })
      .catch(() => {});
    assert.equal(await this.page.isVisible(selector), visible, `visibility of ${selector}`);
  }

  /** Waits until no CSS animation or transition runs, so geometry is final. */
  settle() {
    return this.page.waitForFunction(() => document.getAnimations().length === 0, null, { polling: 20 });
  }

  text(selector) {
    return this.page.textContent(selector);
  }

  click(selector) {
    return this.page.click(selector);
  }

  /** Inline style property or computed property of the first match. */
  style(selector, property) {
    return this.page.$eval(selector, (element, p) => getComputedStyle(element).getPropertyValue(p), property);
  }

  /** Width of an action button's progress fill as set by the page, e.g. "85%". */
  progress(selector) {
    return this.page.$eval(selector, (element) => element.style.getPropertyValue('--progress'));
  }

  isChecked(selector) {
    return this.page.isChecked(selector);
  }

  isDisabled(selector) {
    return this.page.isDisabled(selector);
  }

  activePanel() {
    return this.page.$eval('.panel.active', (panel) => panel.id);
  }

  storage() {
    return this.page.evaluate(() => ({ ...localStorage }));
  }

  /** Picks a version from one of the two version lists. */
  async pickVersion(list, version) {
    const [display, dropdown] = list === 'backup'
      ? ['#su-version-display', '#su-version-dropdown']
      : ['#restore-su-display', '#restore-su-dropdown'];
    await this.page.click(display);
    await this.page.click(`${dropdown} .select-option >> text="SketchUp ${version}"`);
  }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
