// The dashboard is a panel like the others: importing it builds nothing and
// asks nothing; the scene host installs it into the page.
import test from 'node:test';
import assert from 'node:assert/strict';

test('importing the dashboard builds no DOM; installDashboard is what the page calls', async () => {
  assert.equal(typeof globalThis.document, 'undefined', 'node has no document, so a build at import would throw');
  const dashboard = await import('../../../../ui/space/panels/dashboard.js');
  assert.deepEqual(Object.keys(dashboard), ['installDashboard']);
  assert.equal(dashboard.installDashboard.length, 2, 'it takes the element to build into and the selected snapshot it chooses the time of');
});
