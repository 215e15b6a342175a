// The overflow cues alone on a bare page: a cut panel shows its cues as it is
// scrolled and as content comes; once disposed, no listener or observer of
// them is left on the panel, which stays, and its classes stay as they were.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from '../../testing/pulse_harness.mjs';
import { watchLeftovers } from '../../testing/leftovers.mjs';

const PANEL = '<div class="space-panel" id="panel"><p id="tall">tall</p></div>';
const STAGE = new Map([['/pulse/stage.html', { body: `<!doctype html><html><head><meta charset="utf-8"></head><body>${PANEL}</body></html>` }]]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('the overflow cues follow a scrolled and growing panel; dispose() leaves no listener or observer on it', async () => {
  const h = await openPage(browser, '/pulse/stage.html', { overrides: STAGE, prepare: watchLeftovers });
  const seen = await h.page.evaluate(async () => {
    const { installOverflowCues } = await import('/space/panels/overflow-cue.js');
    const panel = document.getElementById('panel');
    // The page's policy allows styles set from a script only.
    Object.assign(panel.style, { position: 'fixed', top: '0', left: '0', width: '200px', height: '100px', overflowY: 'auto' });
    Object.assign(document.getElementById('tall').style, { height: '400px', margin: '0' });
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));
    const sides = () => ['above', 'below'].filter((side) => panel.classList.contains(`space-more-${side}`));
    window.__leftovers.start();
    const cues = installOverflowCues('.space-panel');
    const out = { installed: window.__leftovers.report(), first: sides() };
    panel.scrollTop = 50;
    await frames();
    out.scrolled = sides();
    panel.scrollTop = 300;
    await frames();
    out.end = sides();
    const more = document.createElement('p');
    Object.assign(more.style, { height: '200px', margin: '0' });
    panel.append(more);
    await frames();
    out.grown = sides();
    cues.dispose();
    out.left = window.__leftovers.report();
    out.atDispose = sides();
    panel.scrollTop = 0;
    panel.replaceChildren();
    await frames();
    out.after = sides();
    return out;
  });
  assert.deepEqual(seen.installed.listeners.sort(), ['div#panel scroll', 'div#panel toggle', 'document scroll']);
  assert.ok(seen.installed.observers >= 2, JSON.stringify(seen.installed));
  assert.deepEqual(seen.first, ['below']);
  assert.deepEqual(seen.scrolled, ['above', 'below']);
  assert.deepEqual(seen.end, ['above']);
  assert.deepEqual(seen.grown, ['above', 'below'], 'content that comes is cut below');
  assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [], frames: 0 });
  assert.deepEqual([seen.atDispose, seen.after], [['above', 'below'], ['above', 'below']], 'a disposed cue marks the panel no more');
  assert.deepEqual(h.errors, []);
  await h.close();
});
