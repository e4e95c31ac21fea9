// Opens the page in headless Chromium with a double of the native shell, and offers the
// few waits and checks the page tests share. Local storage starts empty for every page
// unless a test seeds it.

import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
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

// Browsers are slow to start, so the pages of one test file share a browser profile;
// each page is served from its own port, which gives it a local storage of its own. A page
// on Playwright's clock gets a profile of its own, since that clock holds for a whole profile.
let sharedProfile = null;
after(async () => {
  if (sharedProfile) await (await sharedProfile).close();
});

async function launchProfile() {
  const directory = await fs.mkdtemp(path.join(os.tmpdir(), 'tidewell-page-'));
  const context = await chromium.launchPersistentContext(directory, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: kChromiumArgs,
    viewport: kWindowSize,
    timezoneId: 'Asia/Shanghai',
    reducedMotion: 'reduce',
    locale: 'zh-CN',
  });
  return {
    context,
    close: async () => {
      await context.close();
      await fs.rm(directory, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the page. Options:
 *   script         answers of the fake shell, merged over the default ones
 *   storage        local-storage entries seeded before the first load
 *   clock          a Date: the page's clock starts there, paused; tests move it on
 *   beforeLoad     async (page) => {} run before navigation (e.g. exposing the CLI)
 *   forwardInvoke  send unscripted commands to window.__tidewellInvoke (no default
 *                  command answers then)
 *   overrides      files the server answers instead of ui/'s own
 *   viewport       window size, 860 × 685 by default
 * The page is closed after the test `t`.
 */
export async function openUi(t, options = {}) {
  const server = await startUiServer({ overrides: options.overrides });
  let page;
  if (options.clock) {
    const profile = await launchProfile();
    t.after(profile.close);
    page = profile.context.pages()[0] ?? (await profile.context.newPage());
  } else {
    sharedProfile ??= launchProfile();
    page = await (await sharedProfile).context.newPage();
    t.after(() => page.close());
  }
  t.after(server.close);
  if (options.viewport) await page.setViewportSize(options.viewport);
  const ui = new PageUnderTest(page);

  page.on('dialog', (dialog) => {
    ui.alerts.push(dialog.message());
    dialog.accept();
  });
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
      ...options.script,
    },
    forwardInvoke: options.forwardInvoke ?? false,
  });
  if (options.clock) {
    // Installed a moment early, since pausing can only move the clock forward.
    await page.clock.install({ time: options.clock.getTime() - 1000 });
    await page.clock.pauseAt(options.clock);
  }
  if (options.beforeLoad) await options.beforeLoad(page);

  await page.goto(server.url);
  await page.waitForFunction(() => document.readyState === 'complete', null, { polling: 20 });
  return ui;
}

class PageUnderTest {
  constructor(page) {
    this.page = page;
    /** Texts of the blocking alert boxes, in order. */
    this.alerts = [];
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

  async waitForAlert(count = 1) {
    const deadline = Date.now() + 5000;
    while (this.alerts.length < count && Date.now() < deadline) await sleep(20);
    assert.ok(this.alerts.length >= count, `expected ${count} alert(s), saw ${this.alerts.length}`);
    return this.alerts[count - 1];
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
