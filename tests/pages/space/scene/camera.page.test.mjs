// The space view as a person enters it: the wheel in steps of 100 on the Pulse
// Earth until the space view opens, then none, one or three more steps, fast,
// slow or in one burst (before the page has read its panels once), and with the
// Observatory opened, at two window sizes. The Sun and
// the Earth stay inside the window and under no overlay; one more step outward
// never makes them bigger; every panel keeps a readable size or shows all it
// holds or is collapsed to its heading, and one that cuts its content shows a
// cue; no two overlays overlap; every select shows its whole value.
// Wheeled in on the overview, the Sun and the Earth stay inside the free area
// and "Overview" stays the camera's choice.
// Screenshots: space-view-1200x800.png, space-view-1600x900.png (one step past the opening).
import test, { describe } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { screenshotDir } from '../../testing/page_harness.mjs';
import { launch, openPage, spaceSettled, unlockedCommands, wheelIntoSpace } from '../../testing/pulse_harness.mjs';
import { CLEAN_SNAPSHOT, T0, shifted } from '../../testing/solar_state.mjs';
import { OVERLAYS, freeArea } from '../../../../ui/space/base/free-area.js';
import { pairShape } from '../../../../ui/space/scene/camera/fit.js';
import { covers, overlapping } from '../../testing/screen_boxes.mjs';

const SLOW_MS = 700;
const SHOTS = screenshotDir('camera');

// The shown overlays, the panels' sizes and contents, the selects' texts, the bodies.
function look(page) {
  return page.evaluate((selectors) => {
    const shown = (e) => !e.hidden && e.getClientRects().length > 0 && e.checkVisibility({ contentVisibilityAuto: true, visibilityProperty: true });
    const name = (e) => `${e.tagName.toLowerCase()}.${e.className} ${e.textContent.trim().slice(0, 30)}`;
    const boxes = [...document.querySelectorAll([...selectors, '.cme-countdown'].join(', '))].filter(shown).map((e) => {
      const r = e.getBoundingClientRect();
      return { name: name(e), x: r.left, y: r.top, width: r.width, height: r.height };
    });
    const panels = [...document.querySelectorAll('.space-panel')].filter(shown).map((e) => {
      const r = e.getBoundingClientRect();
      const details = e.querySelector(':scope > details');
      const collapsed = e.classList.contains('space-collapsed') || (details !== null && !details.open);
      const style = getComputedStyle(e, '::after');
      const cue = style.content !== 'none' && style.content !== 'normal' && style.display !== 'none';
      return { name: name(e), width: r.width, height: r.height, collapsed, whole: e.scrollHeight <= e.clientHeight + 1, cue };
    });
    const measure = document.createElement('canvas').getContext('2d');
    const selects = [...document.querySelectorAll('.space-panel select, .space-observatory select')].filter(shown).map((s) => {
      const style = getComputedStyle(s);
      measure.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
      const option = s.selectedOptions[0];
      const text = option?.text ?? '';
      // The page draws the arrow inside the right padding, clear of its left
      // edge, so a text that reaches less than a pixel into it shows whole.
      const room = s.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) + 1;
      return { text, title: option?.title || s.title, fits: measure.measureText(text).width <= room };
    });
    return { boxes, panels, selects, bodies: JSON.parse(document.getElementById('space').dataset.bodies) };
  }, OVERLAYS);
}

function check(seen, width, height, what) {
  for (const id of ['sun', 'earth']) {
    const c = seen.bodies[id];
    assert.ok(c && c.r > 8 && c.x - c.r >= 0 && c.x + c.r <= width && c.y - c.r >= 0 && c.y + c.r <= height, `${what}: ${id} ${JSON.stringify(c)}`);
    for (const box of seen.boxes) assert.ok(!covers(box, c), `${what}: ${box.name} covers the ${id} ${JSON.stringify(c)}`);
  }
  for (const p of seen.panels) {
    assert.ok(p.collapsed || p.whole || (p.width >= 240 && p.height >= 120), `${what}: ${p.name} is ${Math.round(p.width)} x ${Math.round(p.height)}`);
    assert.ok(p.collapsed || p.whole || p.cue, `${what}: ${p.name} cuts its content without a cue`);
  }
  for (let i = 0; i < seen.boxes.length; i += 1)
    for (let j = i + 1; j < seen.boxes.length; j += 1) assert.ok(!overlapping(seen.boxes[i], seen.boxes[j]), `${what}: ${seen.boxes[i].name} overlaps ${seen.boxes[j].name}`);
  for (const s of seen.selects) assert.ok(s.fits || s.title.length > s.text.length, `${what}: the select shows "${s.text}" cut`);
}

const CASES = [
  { more: 0, pace: 0 },
  { more: 1, pace: 0 },
  { more: 3, pace: 0 },
  { more: 1, pace: SLOW_MS },
  { more: 3, pace: SLOW_MS },
  { more: 1, pace: 0, observatory: true },
  { more: 1, burst: true },
  { more: 3, burst: true },
];

// A few cases at a time, each in a browser of its own: one browser's GPU process
// draws every page it holds in turn, so three pages in the space view starved the
// fourth's loading past its timeouts. The cases wait on the view standing still,
// so a busier machine makes them slower, not different.
describe('the wheel entry', { concurrency: Number(process.env.CAMERA_PAGE_CASES ?? 4) }, () => {
  for (const [width, height] of [[1200, 800], [1600, 900]]) {
    for (const c of CASES) {
      const what = `${width} x ${height}, ${c.more} more ${c.burst ? 'burst' : c.pace ? 'slow' : 'fast'} steps${c.observatory ? ', the Observatory open' : ''}`;
      test(`wheeled into the space view at ${what}: the bodies clear of the panels, the panels readable`, { timeout: 180000 }, async (t) => {
        const snap = shifted(CLEAN_SNAPSHOT, Math.floor(Date.now() / 1000) - T0);
        const browser = await launch();
        t.after(() => browser.close());
        const h = await openPage(browser, '/pulse/index.html', { viewport: { width, height }, commands: { ...unlockedCommands(), solar_state: () => snap } });
        const { page } = h;
        await page.waitForFunction(() => !document.body.classList.contains('pulse-locked'), null, { timeout: 60000 });
        const pointer = { x: Math.round(width * 0.65), y: Math.round(height / 2) };
        await page.mouse.move(pointer.x, pointer.y);
        await wheelIntoSpace(page, { ...c, at: pointer });
        if (c.observatory) {
          await page.waitForSelector('#space-observatory-panel > summary', { state: 'visible' });
          await page.click('#space-observatory-panel > summary');
          await page.mouse.move(Math.round(width * 0.5), Math.round(height / 2));
        }
        const before = await spaceSettled(page);
        check(await look(page), width, height, what);
        // The published pictures: the view as a person reaches it, one step past the opening.
        if (c.more === 1 && !c.pace && !c.burst && !c.observatory) await page.screenshot({ path: join(SHOTS, `space-view-${width}x${height}.png`) });
        // One more step outward: nothing grows.
        await page.mouse.wheel(0, 100);
        const after = await spaceSettled(page);
        for (const id of ['sun', 'earth']) assert.ok(after[id].r <= before[id].r + 0.5, `${what}: the ${id} grew from ${before[id].r} to ${after[id].r} on a step outward`);
        check(await look(page), width, height, `${what}, one step farther`);
        assert.deepEqual(h.errors, []);
      });
    }
  }
});

// The free area as the camera reads it: the page's own overlayBoxes, then freeArea.
const freeNow = (page, width, height) =>
  page
    .evaluate(async () => (await import('../space/base/free-area.js')).overlayBoxes())
    .then((boxes) => freeArea(boxes, width, height, pairShape()));

describe('wheeling in on the overview', { concurrency: Number(process.env.CAMERA_PAGE_CASES ?? 4) }, () => {
  for (const { width, height, observatory } of [
    { width: 1200, height: 800 },
    { width: 1600, height: 900, observatory: true },
  ]) {
    const what = `${width} x ${height}${observatory ? ', the Observatory open' : ''}`;
    test(`60 wheel steps in on the overview at ${what} keep the Sun and the Earth inside the free area`, { timeout: 180000 }, async (t) => {
      const snap = shifted(CLEAN_SNAPSHOT, Math.floor(Date.now() / 1000) - T0);
      const browser = await launch();
      t.after(() => browser.close());
      const h = await openPage(browser, '/pulse/index.html', { viewport: { width, height }, commands: { ...unlockedCommands(), solar_state: () => snap } });
      const { page } = h;
      await page.waitForFunction(() => !document.body.classList.contains('pulse-locked'), null, { timeout: 60000 });
      await page.mouse.move(Math.round(width * 0.65), Math.round(height / 2));
      await wheelIntoSpace(page, { more: 1, at: { x: Math.round(width * 0.65), y: Math.round(height / 2) } });
      if (observatory) {
        await page.waitForSelector('#space-observatory-panel > summary', { state: 'visible' });
        await page.click('#space-observatory-panel > summary');
      }
      const entered = await spaceSettled(page);
      // The wheel over the free area's middle, where only the scene takes it.
      const before = await freeNow(page, width, height);
      await page.mouse.move(Math.round((before.left + before.right) / 2), Math.round((before.top + before.bottom) / 2));
      for (let i = 0; i < 60; i += 1) await page.mouse.wheel(0, -100);
      const bodies = await spaceSettled(page);
      const area = await freeNow(page, width, height);
      const gaps = ['sun', 'earth'].map((id) => {
        const c = bodies[id];
        assert.ok(c && c.r > entered[id].r, `${what}: the ${id} did not come nearer: ${JSON.stringify(c)} from ${JSON.stringify(entered[id])}`);
        const gap = Math.min(c.x - c.r - area.left, area.right - c.x - c.r, c.y - c.r - area.top, area.bottom - c.y - c.r);
        assert.ok(gap >= -0.5, `${what}: the ${id} ${JSON.stringify(c)} leaves the free area ${JSON.stringify(area)}`);
        return gap / c.r;
      });
      // The wheel stopped at the edge, not short of it (a noted disc is a little
      // smaller than the drawn one off the view's axis).
      assert.ok(Math.min(...gaps) < 0.15, `${what}: the wheel stopped short, the nearest disc ${Math.min(...gaps)} radii inside`);
      check(await look(page), width, height, `${what}, 60 steps in`);
      const camera = await page.evaluate(() => ({
        focus: JSON.parse(document.getElementById('space').dataset.camera).focus,
        pressed: [...document.querySelectorAll('.solar-tools button[aria-pressed="true"]')].map((b) => b.dataset.focus),
      }));
      assert.deepEqual(camera, { focus: 'overview', pressed: ['overview'] }, what);
      assert.deepEqual(h.errors, []);
    });
  }
});
