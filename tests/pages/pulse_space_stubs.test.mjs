// The space view's modules that are still stand-ins: exactly the exports and
// members the globe drives, and inert. Each block goes with its stand-in.
import test from 'node:test';
import assert from 'node:assert/strict';

const load = (name) => import(`../../ui/pulse/${name}.js`);
const keys = (object) => Object.keys(object).sort();

test('solar-camera stand-in never takes the camera over', async () => {
  const camera = (await load('solar-camera')).createSpaceCamera({}, () => ({}));
  assert.deepEqual(keys(camera), [
    'active', 'back', 'cinematic', 'configure', 'drag', 'enter', 'frame', 'leave', 'lookDirection', 'preset', 'select', 'shift', 'state', 'storm', 'surface', 'update', 'zoom',
  ]);
  camera.enter();
  camera.zoom(500);
  assert.equal(camera.active, false, 'the Pulse zoom runs on');
});

test('solar-scene stand-in', async () => {
  const solar = (await load('solar-scene')).createSolarScene({}, {});
  assert.deepEqual(keys(solar), ['auroraFrame', 'bodies', 'cmes', 'objects', 'physicalFrame', 'update']);
  assert.ok(solar.bodies.sun && solar.bodies.earth);
  assert.deepEqual(solar.cmes.records, []);
});

test('observatory sub-panel stand-ins add nothing', async () => {
  for (const [name, fn] of [
    ['space-images', 'installSolarImages'],
    ['space-response-panel', 'installResponsePanel'],
    ['space-model-comparison', 'installModelComparison'],
    ['space-explorer', 'installExplorer'],
    ['space-tour', 'installTour'],
  ]) {
    const module = await load(name);
    assert.deepEqual(keys(module), [fn], name);
    assert.equal(module[fn](null), undefined, name);
  }
});

test('space-animation stand-in', async () => {
  assert.deepEqual(keys((await load('space-animation')).installAnimation({})), ['update']);
});

test('solar-interaction stand-in', async () => {
  assert.equal((await load('solar-interaction')).installSolarInteraction(), undefined);
});

test('coronal-holes stand-in', async () => {
  const holes = (await load('coronal-holes')).createCoronalHoles({});
  assert.deepEqual(keys(holes), ['focus', 'update']);
  assert.equal(holes.focus('h1'), null);
});

test('solar-eruptions stand-in', async () => {
  assert.deepEqual(keys((await load('solar-eruptions')).createSolarEruptions({})), ['update']);
});

test('space-magnetopause stand-in', async () => {
  assert.deepEqual(keys((await load('space-magnetopause')).createMagnetopause({})), ['mesh', 'state', 'update']);
});

test('storm-effects stand-in', async () => {
  assert.deepEqual(keys((await load('storm-effects')).createStormEffects({})), ['update']);
});

test('cme-impact stand-in', async () => {
  assert.deepEqual(keys((await load('cme-impact')).createCmeImpact({})), ['update']);
});

test('cme-countdowns stand-in', async () => {
  assert.deepEqual(keys((await load('cme-countdowns')).createCmeCountdowns()), ['update']);
});

test('space-stars stand-in', async () => {
  const stars = await (await load('space-stars')).createCatalogStars({});
  assert.deepEqual(keys(stars), ['find', 'update']);
  assert.equal(stars.find('HIP 32349', 0), null);
});

test('space-constellations stand-in', async () => {
  assert.deepEqual(keys(await (await load('space-constellations')).createConstellations({})), ['update']);
});

test('space-sky stand-in', async () => {
  assert.deepEqual(keys(await (await load('space-sky')).createMilkyWay({})), ['update']);
});

test('solar-cmes stand-in draws no cloud', async () => {
  const cmes = (await load('solar-cmes')).createCmes(null);
  assert.deepEqual(keys(cmes), ['pick', 'records', 'update']);
  assert.equal(cmes.pick({}), null);
});

test('magnetic-field-visual stand-in', async () => {
  assert.deepEqual(keys((await load('magnetic-field-visual')).createMagneticField()), ['clear', 'compression', 'mesh', 'update']);
});

test('solar-aurora stand-in', async () => {
  assert.deepEqual(keys((await load('solar-aurora')).createAurora(null)), ['count', 'mesh', 'update', 'updateData']);
});
