// The community card is installed by the Pulse client: importing it builds
// nothing and asks the page for nothing.
import test from 'node:test';
import assert from 'node:assert/strict';

test('importing the community card touches no page; installCommunityCard is what the client calls', async () => {
  assert.equal(typeof globalThis.document, 'undefined', 'node has no document, so work at import would throw');
  const card = await import('../../../../ui/pulse/community/card.js');
  assert.equal(typeof card.installCommunityCard, 'function');
  assert.equal(card.installCommunityCard.length, 0);
  assert.equal(card.REPLIES.thank_you, 'Thank you', 'the reply texts stay for the client');
});
