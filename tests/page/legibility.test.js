// What the user must be able to read and see whole: the action button's label while it works
// and after success in every look, the extension list's warnings and the restore history's
// texts in every look, the backup screen after a success without a scroll bar,
// a note's line breaks, a closed version list's card staying behind the button below it, and
// the about dialog's name inside its card. Measured on the rendered pixels where it matters.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openUi } from './support/ui.js';

const kLooks = [
  { theme: 'light', style: 'solid' },
  { theme: 'dark', style: 'solid' },
  { theme: 'light', style: 'glass' },
  { theme: 'dark', style: 'glass' },
];

function lookStorage({ theme, style }) {
  return { 'qvl-theme': theme, 'qvl-style': style, 'qvl-compression': 'false' };
}

/**
 * The lowest contrast between the label and what lies under it, across four bands of the
 * label's width: the element is shot with its words and with them made transparent, and in
 * each band the pixel that changed most stands for the glyphs' colour.
 */
async function labelContrast(ui, selector) {
  const element = ui.page.locator(selector);
  // A colour emoji keeps its own colours; only the words are measured.
  const label = await ui.page.$eval(selector, (e) => {
    const shown = e.textContent;
    e.textContent = shown.replace(/\p{Extended_Pictographic}\uFE0F?\s*/gu, '');
    return shown;
  });
  const withLabel = (await element.screenshot({ animations: 'disabled' })).toString('base64');
  await ui.page.$eval(selector, (e) => e.style.setProperty('color', 'transparent'));
  const without = (await element.screenshot({ animations: 'disabled' })).toString('base64');
  await ui.page.$eval(selector, (e, shown) => {
    e.style.removeProperty('color');
    e.textContent = shown;
  }, label);
  return ui.page.evaluate(async ([a, b]) => {
    const pixels = async (base64) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [text, plain] = [await pixels(a), await pixels(b)];
    const channel = (v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
    const luminance = (d, i) => 0.2126 * channel(d[i]) + 0.7152 * channel(d[i + 1]) + 0.0722 * channel(d[i + 2]);
    const contrast = (x, y) => (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05);
    const changed = [];
    for (let i = 0; i < text.data.length; i += 4) {
      const delta = Math.abs(text.data[i] - plain.data[i]) + Math.abs(text.data[i + 1] - plain.data[i + 1])
        + Math.abs(text.data[i + 2] - plain.data[i + 2]);
      if (delta > 30) changed.push({ x: (i / 4) % text.width, i, delta });
    }
    if (changed.length === 0) return 0;
    const left = Math.min(...changed.map((c) => c.x));
    const width = Math.max(...changed.map((c) => c.x)) - left + 1;
    let lowest = Infinity;
    for (let band = 0; band < 4; band += 1) {
      const inBand = changed.filter((c) => Math.floor(((c.x - left) * 4) / width) === band);
      if (inBand.length === 0) continue;
      const core = inBand.reduce((best, c) => (c.delta > best.delta ? c : best));
      lowest = Math.min(lowest, contrast(luminance(text.data, core.i), luminance(plain.data, core.i)));
    }
    return lowest;
  }, [withLabel, without]);
}

describe('the action button stays readable', { timeout: 600_000 }, () => {
  for (const look of kLooks) {
    test(`${look.theme} ${look.style}: working over a full fill and after success, at least 4.5:1`, async (t) => {
      const ui = await openUi(t, {
        storage: lookStorage(look),
        clock: new Date('2026-01-14T10:00:00+08:00'),
        script: { 'dialog.save': { result: '/home/u/b.qvl' }, create_backup: { result: '备份创建成功！', hold: true } },
      });
      await ui.click('#home-backup');
      await ui.pickVersion('backup', '2024');
      await ui.click('#start-backup-btn');
      await ui.waitForHeld('create_backup');
      await ui.expectText('#start-backup-btn', '正在封装环境数据...');
      // The worst moment: the fill lies under the whole label.
      await ui.page.$eval('#start-backup-btn', (e) => e.style.setProperty('--progress', '100%'));
      const working = await labelContrast(ui, '#start-backup-btn');
      assert.ok(working >= 4.5, `working: ${working.toFixed(2)}:1`);

      await ui.release('create_backup');
      await ui.expectText('#start-backup-btn', '✅ 备份创建成功');
      const done = await labelContrast(ui, '#start-backup-btn');
      assert.ok(done >= 4.5, `success: ${done.toFixed(2)}:1`);
    });
  }
});

describe('the extension warnings stay readable', { timeout: 600_000 }, () => {
  for (const look of kLooks) {
    test(`${look.theme} ${look.style}: the warning and a doubtful verdict, at least 4.5:1`, async (t) => {
      const ui = await openUi(t, {
        storage: lookStorage(look),
        script: {
          'dialog.open': { result: '/home/u/a.qvl' },
          read_backup_info: { result: { engine: 'v2', data: { payload: { has_plugins: true } } } },
          read_archive_extensions: {
            result: {
              extensions: [{ name: 'native', fit: 'may_not_load', verdict: '为 Ruby 3.2 编译，SketchUp 2023 使用 Ruby 2.7：可能无法加载' }],
              newer_source: null,
              target_ruby: '2.7',
            },
          },
        },
      });
      await ui.click('#home-restore');
      await ui.click('#restore-file-display');
      await ui.pickVersion('restore', '2023');
      await ui.expectVisible('#extension-warning');
      await ui.click('#extension-toggle');
      for (const selector of ['#extension-warning', '.extension-verdict', '#extension-notes .warning']) {
        const contrast = await labelContrast(ui, selector);
        assert.ok(contrast >= 4.5, `${selector}: ${contrast.toFixed(2)}:1`);
      }
    });
  }
});

describe('the restore history stays readable', { timeout: 600_000 }, () => {
  for (const look of kLooks) {
    test(`${look.theme} ${look.style}: the undo button and the settings' list, at least 4.5:1`, async (t) => {
      const entry = {
        id: 'e', kind: 'restore', archive: '工作站.qvl', parts: ['plugins'], bytes: 2048, readable: true,
        time: new Date(Date.now() + 60_000).toISOString(),
      };
      const ui = await openUi(t, {
        storage: lookStorage(look),
        script: {
          'dialog.open': { result: '/home/u/工作站.qvl' },
          read_backup_info: { result: { engine: 'v2', data: { payload: { has_plugins: true } } } },
          check_su_running: { result: false },
          execute_restore: { result: '环境部署完毕' },
          list_restore_history: { result: { keep: 3, versions: [{ version: '2024', bytes: 2048, entries: [entry] }] } },
        },
      });
      await ui.click('#home-restore');
      await ui.click('#restore-file-display');
      await ui.pickVersion('restore', '2024');
      await ui.click('#start-restore-btn');
      await ui.expectVisible('#restore-undo-btn');
      await ui.page.mouse.move(0, 684);
      const undo = await labelContrast(ui, '#restore-undo-btn');
      assert.ok(undo >= 4.5, `undo: ${undo.toFixed(2)}:1`);

      await ui.page.evaluate(() => openModal('settings-modal'));
      await ui.page.waitForSelector('.history-what');
      await ui.settle();
      for (const selector of ['#history-summary', '.history-what', '.history-size', '.history-version']) {
        const contrast = await labelContrast(ui, selector);
        assert.ok(contrast >= 4.5, `${selector}: ${contrast.toFixed(2)}:1`);
      }
    });
  }
});

describe('layout', { timeout: 600_000 }, () => {
  test('the backup screen after a success with a long path fits the window: no scroll bar, no jump', async (t) => {
    const longPath = `/home/designer/Documents/${'很长的文件夹名称/'.repeat(8)}MyBackup_SU2024_260114.qvl`;
    const ui = await openUi(t, { script: { 'dialog.save': { result: longPath }, create_backup: { result: '备份创建成功！' } } });
    await ui.click('#home-backup');
    await ui.pickVersion('backup', '2024');
    await ui.settle();
    const top = await ui.page.$eval('#start-backup-btn', (e) => e.getBoundingClientRect().top);
    await ui.click('#start-backup-btn');
    await ui.expectVisible('#backup-result-msg');
    await ui.settle();
    const after = await ui.page.$eval('#app-content', (e) => ({
      overflow: e.scrollHeight - e.clientHeight,
      top: document.getElementById('start-backup-btn').getBoundingClientRect().top,
    }));
    assert.deepEqual(after, { overflow: 0, top });
  });

  test('a note keeps its line breaks on the restore screen, as text', async (t) => {
    const note = '第一行\n第二行 <i>不是标记</i>\n\n第四行';
    const ui = await openUi(t, {
      script: {
        'dialog.open': { result: '/home/u/a.qvl' },
        read_backup_info: { result: { engine: 'v2', data: { description: note, payload: { has_plugins: true } } } },
      },
    });
    await ui.click('#home-restore');
    await ui.click('#restore-file-display');
    await ui.expectText('#info-desc', note);
    assert.equal(await ui.page.innerText('#info-desc'), note);
    assert.equal(await ui.page.$$eval('#info-desc *', (e) => e.length), 0);
  });

  test('a closed version list\'s card paints nothing over the button below it; an open list floats above', async (t) => {
    const ui = await openUi(t, {
      storage: lookStorage({ theme: 'dark', style: 'solid' }),
      script: {
        'dialog.open': { result: '/home/u/a.qvl' },
        read_backup_info: { result: { engine: 'v2', data: { payload: { has_plugins: true } } } },
      },
    });
    await ui.click('#home-restore');
    await ui.click('#restore-file-display');
    await ui.pickVersion('restore', '2024');
    await ui.settle();
    // The button's inside, away from its rounded corners, with and without the cards' shadows.
    const box = await ui.page.$eval('#start-restore-btn', (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.left + 16, y: r.top, width: r.width - 32, height: 12 };
    });
    const shot = () => ui.page.screenshot({ clip: box, animations: 'disabled' });
    const withShadows = await shot();
    await ui.page.addStyleTag({ content: '.glass-card { box-shadow: none !important; }' });
    assert.ok(withShadows.equals(await shot()), 'a card\'s shadow lies over the button');

    await ui.click('#restore-su-display');
    const onTop = await ui.page.evaluate(() => {
      const option = document.querySelector('#restore-su-dropdown .select-option:last-child').getBoundingClientRect();
      const hit = document.elementFromPoint(option.left + 10, option.top + option.height / 2);
      return hit?.closest('#restore-su-dropdown') !== null;
    });
    assert.ok(onTop, 'the open list lies above later elements');
  });

  test('the about dialog\'s product name stays inside its card', async (t) => {
    const ui = await openUi(t);
    await ui.page.evaluate(() => openModal('about-modal'));
    await ui.settle();
    const { name, card } = await ui.page.evaluate(() => {
      const cardBox = document.querySelector('.about-card').getBoundingClientRect();
      const padding = parseFloat(getComputedStyle(document.querySelector('.about-card')).paddingRight);
      const range = document.createRange();
      range.selectNodeContents(document.querySelector('.about-product'));
      return { name: range.getBoundingClientRect().right, card: cardBox.right - padding };
    });
    assert.ok(name <= card, `the name ends at ${name}, the card's content at ${card}`);
  });
});
