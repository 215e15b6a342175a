// The seasonal picker is installed by the Pulse client: importing it builds
// nothing and asks the page for nothing.
import test from 'node:test';
import assert from 'node:assert/strict';

test('importing the seasonal picker touches no page; installSeasonalPicker is what the client calls', async () => {
  assert.equal(typeof globalThis.document, 'undefined', 'node has no document, so work at import would throw');
  const picker = await import('../../../../ui/pulse/seasons/picker.js');
  assert.equal(typeof picker.installSeasonalPicker, 'function');
  assert.equal(picker.installSeasonalPicker.length, 0);
});
