// dispose() of the space view's layers in chromium: every listener a layer
// added (on the window, the document or its own elements) is gone after it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from '../testing/pulse_harness.mjs';

const PAGE = '/pulse/dispose-test.html';
const EMPTY = new Map([[PAGE, { body: '<!doctype html><html><head><meta charset="utf-8"></head><body><div id="space-observatory"><div class="space-subpanels"></div></div></body></html>' }]]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

// Every target's listeners from the page's start, as "target type".
function countListeners() {
  const live = [];
  const { addEventListener: add, removeEventListener: remove } = EventTarget.prototype;
  const capture = (options) => (typeof options === 'boolean' ? options : Boolean(options?.capture));
  const at = (target, type, handler, options) => live.findIndex((l) => l.target === target && l.type === type && l.handler === handler && l.capture === capture(options));
  EventTarget.prototype.addEventListener = function (type, handler, options) {
    if (at(this, type, handler, options) < 0) live.push({ target: this, type, handler, capture: capture(options) });
    return add.call(this, type, handler, options);
  };
  EventTarget.prototype.removeEventListener = function (type, handler, options) {
    const i = at(this, type, handler, options);
    if (i >= 0) live.splice(i, 1);
    return remove.call(this, type, handler, options);
  };
  const name = (t) => (t === window ? 'window' : t === document ? 'document' : `${t.nodeName?.toLowerCase() ?? 'target'}${t.id ? `#${t.id}` : ''}`);
  // The listeners that make() adds (it returns the layer) and those its dispose() leaves.
  window.__disposeCheck = async (make) => {
    const earlier = new Set(live);
    const layer = await make();
    // An image's loader listens until its load ends: let the loads under way end first.
    for (let wait = 0; wait < 100 && live.some((l) => l.target instanceof HTMLImageElement && !earlier.has(l)); wait += 1) await new Promise((r) => setTimeout(r, 50));
    const since = () => live.filter((l) => !earlier.has(l)).map((l) => `${name(l.target)} ${l.type}`).sort();
    const added = since();
    layer.dispose();
    return { added, left: since() };
  };
}

const open = () => openPage(browser, PAGE, { overrides: EMPTY, prepare: (page) => page.addInitScript(countListeners) });

test('the coronal holes: dispose() removes the section\'s listeners and the named events\'', async () => {
  const h = await open();
  try {
    const seen = await h.page.evaluate(async () => {
      const THREE = await import('../vendor/three.module.js');
      const { createCoronalHoles } = await import('../space/layers/holes/holes.js');
      return window.__disposeCheck(() => createCoronalHoles(new THREE.Scene()));
    });
    assert.deepEqual(seen.added, ['button click', 'details#space-coronal-holes toggle', 'window cv-pulse-session-cleared', 'window cv-solar-data']);
    assert.deepEqual(seen.left, []);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the true-scale system: dispose() removes its listeners, its observed Sun\'s and its CME layer\'s', async () => {
  const h = await open();
  try {
    const seen = await h.page.evaluate(async () => {
      const THREE = await import('../vendor/three.module.js');
      const { createPhysicalSystem } = await import('../space/sky/true-scale.js');
      const { createCmes } = await import('../space/layers/cmes/clouds.js');
      return window.__disposeCheck(() => createPhysicalSystem(new THREE.Scene(), new THREE.Object3D(), null, { createCmes }));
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
    assert.deepEqual(seen.left, []);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
