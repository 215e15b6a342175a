// The storm choice alone on a bare page: a chosen storm selects its first hour
// and hands its rows over; disposed with a choice still loading, the late
// archive chooses nothing, and no listener of it is left.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launch, openPage } from '../../testing/pulse_harness.mjs';
import { watchLeftovers } from '../../testing/leftovers.mjs';

const ARCHIVE = readFileSync(new URL('../../fixtures/historic-storms-test.json', import.meta.url), 'utf8');
const STAGE = new Map([
  ['/pulse/stage.html', { body: '<!doctype html><html><head><meta charset="utf-8"></head><body><div id="clock"></div></body></html>' }],
  ['/pulse/assets/historic-storms-omni.json', { body: ARCHIVE }],
]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('the storm choice: a storm loads and is chosen; disposed while the next loads, nothing follows and nothing is left', async () => {
  const h = await openPage(browser, '/pulse/stage.html', { overrides: STAGE, prepare: watchLeftovers });
  const seen = await h.page.evaluate(async () => {
    const calls = [];
    window.addEventListener('cv-space-time', (e) => calls.push(['time', e.detail]));
    const { installStormHistory } = await import('/space/panels/storm-choice.js');
    window.__leftovers.start();
    const storms = installStormHistory(document.getElementById('clock'), () => calls.push(['change']), () => calls.push(['live']));
    const select = document.getElementById('space-storm');
    const note = document.getElementById('space-storm-note');
    const pick = (value) => {
      select.value = value;
      select.dispatchEvent(new Event('change'));
    };
    const settled = async () => {
      for (let i = 0; i < 100 && note.textContent.startsWith('Loading'); i += 1) await new Promise((r) => setTimeout(r, 20));
    };
    const out = { installed: window.__leftovers.report().listeners.sort() };
    pick('may2024');
    await settled();
    out.chosen = { calls: calls.splice(0), range: storms.range(false), rows: Object.keys(storms.snapshot(1715303600, false)?.feeds ?? {}).length > 0 };
    pick('');
    out.recent = { calls: calls.splice(0), range: storms.range(false) };
    // Chosen again, and disposed before the (read) archive's reply comes back.
    pick('may2024');
    storms.dispose();
    await new Promise((r) => setTimeout(r, 200));
    window.dispatchEvent(new Event('cv-pulse-session-cleared'));
    pick('');
    out.disposed = { calls, range: storms.range(false), value: select.value, left: window.__leftovers.report() };
    return out;
  });
  assert.deepEqual(seen.installed, ['select#space-storm change', 'window cv-pulse-session-cleared']);
  assert.deepEqual(seen.chosen.calls, [['time', 1715300000 + 3600], ['change']], 'its first hour, then its rows');
  assert.deepEqual(seen.chosen.range, { start: 1715300000, end: seen.chosen.range.end, name: 'May 2024' });
  assert.equal(seen.chosen.rows, true);
  assert.deepEqual(seen.recent, { calls: [['live']], range: null });
  assert.deepEqual(seen.disposed, { calls: [], range: null, value: '', left: { listeners: [], observers: 0, timers: [], frames: 0 } }, 'a late archive, the session and the select reach it no more');
  assert.deepEqual(h.errors, []);
  await h.close();
});
