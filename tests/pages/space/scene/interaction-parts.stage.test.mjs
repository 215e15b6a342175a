// The information box, immersive mode and the whole picking alone on a bare
// page: the box shows and hides what it is given, immersive mode owns its class
// and button, and installSolarInteraction's dispose() leaves no listener, timer,
// box or button behind.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from '../../testing/pulse_harness.mjs';
import { watchLeftovers } from '../../testing/leftovers.mjs';

const STAGE = new Map([['/pulse/stage.html', { body: '<!doctype html><html><head><meta charset="utf-8"></head><body><canvas id="scene" width="200" height="100"></canvas></body></html>' }]]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('the box shows what it is given, its Close calls close, dispose() removes it', async () => {
  const h = await openPage(browser, '/pulse/stage.html', { overrides: STAGE });
  const seen = await h.page.evaluate(async () => {
    const { createInfoBox } = await import('/space/scene/info-box.js');
    let closed = 0;
    const box = createInfoBox({ close: () => (closed += 1) });
    const e = document.getElementById('solar-object-info');
    const state = () => ({ hidden: e.hidden, object: e.dataset.object ?? null, title: e.querySelector('h2').textContent, text: e.querySelector('p').textContent, shown: box.shown() });
    const out = { first: state() };
    box.show('moon', { title: 'Moon', text: '<b>not markup</b>' });
    out.shown = state();
    out.markup = e.querySelector('b') !== null;
    e.querySelector('button').click();
    out.closed = closed;
    box.hide();
    out.hidden = state();
    box.dispose();
    out.gone = document.getElementById('solar-object-info') === null;
    return out;
  });
  assert.deepEqual(seen.first, { hidden: true, object: null, title: '', text: '', shown: null });
  assert.deepEqual(seen.shown, { hidden: false, object: 'moon', title: 'Moon', text: '<b>not markup</b>', shown: 'moon' });
  assert.equal(seen.markup, false);
  assert.equal(seen.closed, 1);
  assert.deepEqual(seen.hidden, { hidden: true, object: null, title: 'Moon', text: '<b>not markup</b>', shown: null });
  assert.equal(seen.gone, true);
  await h.close();
});

test('immersive mode: its button, the body class and the words; dispose() leaves it and its listener', async () => {
  const h = await openPage(browser, '/pulse/stage.html', { overrides: STAGE, prepare: watchLeftovers });
  const seen = await h.page.evaluate(async () => {
    window.__leftovers.start();
    const { installImmersive } = await import('/space/scene/immersive.js');
    const immersive = installImmersive();
    const button = document.getElementById('solar-immersive');
    const state = () => [button.hidden, document.body.classList.contains('solar-immersive'), immersive.on(), button.textContent, button.getAttribute('aria-pressed')];
    const out = { first: state() };
    immersive.offer(true);
    button.click();
    out.on = state();
    button.click();
    out.off = state();
    immersive.set(true);
    immersive.dispose();
    out.disposed = { immersed: document.body.classList.contains('solar-immersive'), button: document.getElementById('solar-immersive') !== null, ...window.__leftovers.report() };
    return out;
  });
  assert.deepEqual(seen.first, [true, false, false, 'Immersive mode', null]);
  assert.deepEqual(seen.on, [false, true, true, 'Exit immersive · Esc', 'true']);
  assert.deepEqual(seen.off, [false, false, false, 'Immersive mode', 'false']);
  assert.deepEqual(seen.disposed, { immersed: false, button: false, listeners: [], observers: 0, timers: [], frames: 0 });
  await h.close();
});

test('the picking disposed: no listener on the window, the document or the canvas, no timer, no box or button', async () => {
  const h = await openPage(browser, '/pulse/stage.html', { overrides: STAGE, prepare: watchLeftovers });
  const seen = await h.page.evaluate(async () => {
    window.__leftovers.start();
    const THREE = await import('/vendor/three.module.js');
    const { installSolarInteraction } = await import('/space/scene/interaction.js');
    const canvas = document.getElementById('scene');
    const camera = new THREE.PerspectiveCamera(40, 2, 0.1, 1000);
    camera.position.set(0, 0, 20);
    const bodies = { sun: { position: { x: 0, y: 0, z: 0 }, radius: 3 } };
    const holes = { pick: () => null, info: (id) => (id === 'hole:H1' ? { title: 'Hole', text: 'H1' } : null) };
    const interaction = installSolarInteraction(canvas, camera, {}, bodies, () => false, null, holes, null, [], () => true);
    const installed = window.__leftovers.report().listeners;
    const fire = (type, detail) => window.dispatchEvent(new CustomEvent(type, { detail }));
    const box = () => document.getElementById('solar-object-info')?.dataset.object ?? null;
    fire('cv-solar-view', 1);
    // A click at the canvas's centre picks the Sun.
    const r = canvas.getBoundingClientRect();
    const at = { clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 0, bubbles: true };
    canvas.dispatchEvent(new PointerEvent('pointerdown', at));
    canvas.dispatchEvent(new PointerEvent('pointerup', at));
    const clicked = box();
    fire('cv-notification-object', 'hole:H1');
    fire('cv-solar-data', { feeds: {} });
    const opened = box();
    const pending = window.__leftovers.report().timers;
    interaction.dispose();
    const left = window.__leftovers.report();
    fire('cv-notification-object', 'sun');
    return { installed, clicked, opened, pending, left, box: document.getElementById('solar-object-info') !== null, button: document.getElementById('solar-immersive') !== null };
  });
  for (const l of ['window keydown', 'window cv-solar-data', 'document fullscreenchange', 'canvas#scene pointerup']) assert.ok(seen.installed.includes(l), `${l} in ${seen.installed.join(', ')}`);
  assert.equal(seen.clicked, 'sun');
  assert.equal(seen.opened, 'hole:H1');
  assert.ok(seen.pending.includes('timeout 250'), 'a selected hole is looked at again');
  assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [], frames: 0 });
  assert.equal(seen.box, false);
  assert.equal(seen.button, false);
  await h.close();
});
