// The space view's modules before the space viewer arrives: exactly their
// exports and members, and inert.
import test from 'node:test';
import assert from 'node:assert/strict';

const space = (name) => import(`../../ui/pulse/space/${name}.js`);
const keys = (object) => Object.keys(object).sort();

test('each module exports exactly its functions', async () => {
  const exports = {
    'space-camera': ['createSpaceCamera'],
    'solar-scene': ['createSolarScene'],
    'physical-system': ['createPhysicalSystem'],
    'space-controls': ['installSpaceControls'],
    animation: ['installAnimation'],
    'solar-interaction': ['installSolarInteraction'],
    'coronal-holes': ['createCoronalHoles'],
    'solar-eruptions': ['createSolarEruptions'],
    magnetopause: ['boundaryScale', 'createMagnetopause'],
    'storm-effects': ['createCmeImpact', 'createStormEffects'],
    'cme-countdowns': ['createCmeCountdowns'],
    'catalog-stars': ['createCatalogStars'],
    constellations: ['createConstellations'],
    'milky-way': ['createMilkyWay'],
    'body-labels': ['createBodyLabels'],
    'log-depth': ['enableLogDepth'],
    'solar-panel': [],
  };
  for (const [name, want] of Object.entries(exports)) assert.deepEqual(keys(await space(name)), want, name);
});

test('the objects carry the members the globe drives, and stay inert', async () => {
  const camera = (await space('space-camera')).createSpaceCamera({}, () => ({}));
  assert.deepEqual(keys(camera), [
    'active', 'back', 'cinematic', 'configure', 'drag', 'enter', 'frame', 'leave', 'lookDirection', 'preset', 'select', 'shift', 'state', 'storm', 'surface', 'update', 'zoom',
  ]);
  camera.enter();
  camera.zoom(500);
  assert.equal(camera.active, false, 'the Pulse zoom runs on');

  const solar = (await space('solar-scene')).createSolarScene({}, {});
  assert.deepEqual(keys(solar), ['auroraFrame', 'bodies', 'cmes', 'objects', 'physicalFrame', 'update']);
  assert.ok(solar.bodies.sun && solar.bodies.earth);
  assert.deepEqual(solar.cmes.records, []);

  const physical = (await space('physical-system')).createPhysicalSystem({}, {}, solar);
  assert.deepEqual(keys(physical), ['bodies', 'cmes', 'focus', 'prepare', 'reset', 'shift', 'update', 'visualCount']);
  assert.equal(physical.focus('mars'), null);
  await physical.prepare('mars', 0);

  assert.deepEqual(keys((await space('space-controls')).installSpaceControls()), ['enterEducational', 'scale']);
  assert.deepEqual(keys((await space('animation')).installAnimation({})), ['update']);
  assert.equal((await space('solar-interaction')).installSolarInteraction(), undefined);
  const holes = (await space('coronal-holes')).createCoronalHoles({});
  assert.deepEqual(keys(holes), ['focus', 'update']);
  assert.equal(holes.focus('h1'), null);
  assert.deepEqual(keys((await space('solar-eruptions')).createSolarEruptions({})), ['update']);
  const mp = await space('magnetopause');
  assert.deepEqual(keys(mp.createMagnetopause({})), ['mesh', 'state', 'update']);
  assert.equal(typeof mp.boundaryScale(10, false), 'number');
  const storm = await space('storm-effects');
  assert.deepEqual(keys(storm.createStormEffects({})), ['update']);
  assert.deepEqual(keys(storm.createCmeImpact({})), ['update']);
  assert.deepEqual(keys((await space('cme-countdowns')).createCmeCountdowns()), ['update']);
  const stars = await (await space('catalog-stars')).createCatalogStars({});
  assert.deepEqual(keys(stars), ['find', 'update']);
  assert.equal(stars.find('HIP 32349', 0), null);
  assert.deepEqual(keys(await (await space('constellations')).createConstellations({})), ['update']);
  assert.deepEqual(keys(await (await space('milky-way')).createMilkyWay({})), ['update']);
  assert.deepEqual(keys((await space('body-labels')).createBodyLabels()), ['update']);
});
