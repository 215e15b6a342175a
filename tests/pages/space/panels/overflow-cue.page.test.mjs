// The space view's panels as a person meets them after the wheel entry: the
// Observatory opened, scrolled and closed keeps its title in view, a cue shows
// only on a side that is really cut, and every control shows whole.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch, openSpaceView } from '../../testing/pulse_harness.mjs';

const CUT_CONTROLS = readFileSync(new URL('../../testing/cut-controls.js', import.meta.url), 'utf8');
// The window's smallest size (the GTK window's 420 x 600 less its menu bar) and common small and large ones.
const SMALLEST = { width: 420, height: 574 };
const SIZES = [SMALLEST, { width: 1024, height: 640 }, { width: 1200, height: 800 }, { width: 1920, height: 1080 }];

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// For every shown panel: its cue classes and whether its content is really cut,
// read with the cues taken away for the reading.
const cues = (page) =>
  page.$$eval('.space-panel', (panels) =>
    panels
      .filter((p) => p.getClientRects().length > 0)
      .map((p) => {
        const shown = { above: p.classList.contains('space-more-above'), below: p.classList.contains('space-more-below') };
        p.classList.remove('space-more-above', 'space-more-below');
        const cut = { above: p.scrollTop > 1, below: p.scrollTop + p.clientHeight < p.scrollHeight - 1 };
        p.classList.toggle('space-more-above', shown.above);
        p.classList.toggle('space-more-below', shown.below);
        return { panel: p.className.split(' ')[0], shown, cut };
      }),
  );

// What a person sees at the Observatory's title: the element at its centre.
const title = (page) =>
  page.$eval('#space-observatory-panel > summary', (s) => {
    const r = s.getBoundingClientRect();
    const box = document.getElementById('space-observatory').getBoundingClientRect();
    const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return { text: s.textContent, atCentre: at === s || s.contains(at), inBox: r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5, x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
  });

for (const size of SIZES.slice(1)) {
  test(`${size.width}x${size.height}: the Observatory opened, scrolled and closed keeps its title, cues only where cut`, async () => {
    const h = await openSpaceView(browser, { viewport: size });
    const { page } = h;
    const check = async (when) => {
      await frames(page);
      for (const { panel, shown, cut } of await cues(page)) assert.deepEqual(shown, cut, `${when}: the cues of ${panel} say what is cut`);
      const t = await title(page);
      assert.ok(t.atCentre && t.inBox, `${when}: the title is in view, nothing over it: ${JSON.stringify(t)}`);
      return t;
    };
    let t = await check('at the entry');
    await page.mouse.click(t.x, t.y);
    assert.equal(await page.$eval('#space-observatory-panel', (d) => d.open), true);
    await check('opened');
    const box = await page.$eval('#space-observatory', (b) => {
      const r = b.getBoundingClientRect();
      return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2, scrolls: b.scrollHeight > b.clientHeight + 1 };
    });
    if (box.scrolls) {
      await page.mouse.move(box.x, box.y);
      for (let i = 0; i < 4; i += 1) await page.mouse.wheel(0, 300);
      await page.waitForFunction(() => document.getElementById('space-observatory').scrollTop > 300);
      t = await check('scrolled');
      assert.equal(await page.$eval('#space-observatory', (b) => b.classList.contains('space-more-above')), true, 'the cut top has its cue');
    }
    await page.mouse.click(t.x, t.y);
    assert.equal(await page.$eval('#space-observatory-panel', (d) => d.open), false);
    t = await check('closed');
    assert.equal(t.text, 'Observatory');
    assert.deepEqual(
      await page.$eval('#space-observatory', (b) => [b.classList.contains('space-more-above'), b.classList.contains('space-more-below')]),
      [false, false],
      'the closed box fits and shows no cue',
    );
    assert.deepEqual(h.errors, []);
    await h.close();
  });
}

for (const size of SIZES.slice(0, 2)) {
  test(`${size.width}x${size.height}: every control of the space view shows whole, the Observatory and its sections open`, async () => {
    // In the smallest window the Pulse card covers the globe's middle; the wheel turns over its edge.
    const h = await openSpaceView(browser, { viewport: size, at: size === SMALLEST ? { x: size.width - 12, y: 150 } : undefined });
    const { page } = h;
    await page.$$eval('#space-observatory details', (all) => all.forEach((d) => (d.open = true)));
    await frames(page);
    const faults = await page.evaluate(`(async () => { ${CUT_CONTROLS} })()`);
    assert.deepEqual(faults, []);
    await h.close();
  });
}
