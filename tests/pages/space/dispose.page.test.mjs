// dispose() of the space view's layers in chromium, each brought into its live
// state first (the layer on, its section open, a frame drawn): every listener
// it added, its timers and its frames are gone after it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from '../testing/pulse_harness.mjs';
import { watchLeftovers } from '../testing/leftovers.mjs';

const PAGE = '/pulse/dispose-test.html';
const EMPTY = new Map([[PAGE, { body: '<!doctype html><html><head><meta charset="utf-8"></head><body><div id="space-observatory"><div class="space-subpanels"></div></div></body></html>' }]]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

const open = () => openPage(browser, PAGE, { overrides: EMPTY, prepare: watchLeftovers });

test('the coronal holes, on and with their section open: dispose() removes the section\'s listeners, the named events\' and the images\' timer', async () => {
  const h = await open();
  try {
    const seen = await h.page.evaluate(async () => {
      const THREE = await import('../vendor/three.module.js');
      const { createCoronalHoles } = await import('../space/layers/holes/holes.js');
      window.__leftovers.start();
      const holes = createCoronalHoles(new THREE.Scene());
      const added = window.__leftovers.report().listeners.sort();
      const section = document.getElementById('space-coronal-holes');
      section.open = true;
      // The section's toggle event comes in a task of its own.
      await new Promise((r) => setTimeout(r, 50));
      window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: true, selectedTime: Date.now() / 1000, feeds: {} } }));
      holes.update({ seconds: Date.now() / 1000, bodies: { sun: { position: new THREE.Vector3(), radius: 1.25 } }, physical: false, inSpace: true });
      const live = { on: document.getElementById('space-coronal-holes-layer').checked, drawn: holes.group.visible, timers: window.__leftovers.report().timers };
      holes.dispose();
      return { added, live, left: window.__leftovers.report() };
    });
    assert.deepEqual(seen.added, ['button click', 'details#space-coronal-holes toggle', 'window cv-pulse-session-cleared', 'window cv-solar-data']);
    assert.deepEqual(seen.live, { on: true, drawn: true, timers: ['interval 300000'] }, 'the layer is on, drawn, and its images come in turn');
    assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [], frames: 0 });
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the true-scale system, drawn in physical proportions: dispose() removes its listeners, its observed Sun\'s and its CME layer\'s', async () => {
  const h = await open();
  try {
    const seen = await h.page.evaluate(async () => {
      const THREE = await import('../vendor/three.module.js');
      const { createPhysicalSystem } = await import('../space/sky/true-scale.js');
      const { createCmes } = await import('../space/layers/cmes/clouds.js');
      window.__leftovers.start();
      const system = createPhysicalSystem(new THREE.Scene(), new THREE.Object3D(), null, { createCmes });
      const added = window.__leftovers.report().listeners.sort();
      const seconds = Date.now() / 1000;
      window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: true, selectedTime: seconds, illustrativeCmes: true, feeds: {} } }));
      window.dispatchEvent(new CustomEvent('cv-space-layers', { detail: { cme: true } }));
      system.update({ seconds, physical: true });
      const drawn = system.group.visible;
      system.dispose();
      return { added, drawn, left: window.__leftovers.report() };
    });
    assert.deepEqual(seen.added, [
      'window cv-pulse-session-cleared',
      'window cv-pulse-session-cleared',
      'window cv-pulse-session-cleared',
      'window cv-solar-data',
      'window cv-solar-observation',
      'window cv-space-layers',
      'window cv-space-observer',
    ]);
    assert.equal(seen.drawn, true);
    assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [], frames: 0 });
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
