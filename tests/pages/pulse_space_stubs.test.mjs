// The space view's modules that are still stand-ins: exactly the exports and
// members the globe drives, and inert. Each block goes with its stand-in.
import test from 'node:test';
import assert from 'node:assert/strict';

const load = (name) => import(`../../ui/pulse/${name}.js`);
const keys = (object) => Object.keys(object).sort();

test('solar-panel stand-in exports nothing', async () => {
  assert.deepEqual(keys(await load('solar-panel')), []);
});

