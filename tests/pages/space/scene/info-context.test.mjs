// What the information box's texts are told beside the snapshot.
import test from 'node:test';
import assert from 'node:assert/strict';
import { eruptionShown, holeInfo, infoContext } from '../../../../ui/space/scene/info-context.js';

test('the texts’ context: eruptions by id, holes through a guarded layer, the body’s light-time choice', () => {
  const eruptions = { records: [{ id: 'A' }, { event: { id: 'B' } }, { id: 7 }] };
  assert.deepEqual(['A', 'cme:A', 'cme:B', 'C', 'cme:7'].map((id) => eruptionShown(eruptions, id)), [true, true, true, false, false]);
  assert.equal(eruptionShown(null, 'A'), false);
  assert.deepEqual(holeInfo({ info: (id) => ({ id }) }, 'hole:1'), { id: 'hole:1' });
  assert.equal(holeInfo({ info: () => { throw new Error('gone'); } }, 'hole:1'), null);
  assert.equal(holeInfo(null, 'hole:1'), null);
  const saved = globalThis.document;
  globalThis.document = { body: { dataset: { apparent: 'true', observer: 'mars' } } };
  try {
    const c = infoContext({ physical: true, records: { moon: { visual: true } }, eruptions, holes: null, moonCredit: 'credit', selected: 'cme:A' });
    assert.deepEqual([c.physical, c.apparent, c.observer, c.moonCredit, c.eruption, c.visual('moon'), c.visual('sun'), c.hole('hole:1')], [true, true, 'mars', 'credit', true, true, false, null]);
    globalThis.document = { body: { dataset: {} } };
    const plain = infoContext({ physical: false, records: {}, eruptions, holes: null, moonCredit: '', selected: null });
    assert.deepEqual([plain.apparent, plain.observer, plain.eruption], [false, 'earth', false]);
  } finally {
    globalThis.document = saved;
  }
});
