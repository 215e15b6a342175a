// The space view's modules that are still stand-ins: exactly the exports and
// members the globe drives, and inert. Each block goes with its stand-in.
import test from 'node:test';
import assert from 'node:assert/strict';

const load = (name) => import(`../../ui/pulse/${name}.js`);
const keys = (object) => Object.keys(object).sort();

test('observatory sub-panel stand-ins add nothing', async () => {
  for (const [name, fn] of [
    ['space-tour', 'installTour'],
  ]) {
    const module = await load(name);
    assert.deepEqual(keys(module), [fn], name);
    assert.equal(module[fn](null), undefined, name);
  }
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


