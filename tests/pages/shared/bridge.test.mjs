// The one failure text of every page: a command's refusal is its sentence as
// the bridge gives it, a failure the page raises reads "Error: " and its sentence.
import test from 'node:test';
import assert from 'node:assert/strict';
import { failureText } from '../../../ui/shared/bridge.js';
import { createActions } from '../../../ui/mining/dashboard/actions.js';

test('failureText: a refusal as it came, the page\'s own failures after "Error: "', () => {
  const cases = [
    ['Miner is not ready', 'Miner is not ready'],
    [new Error('Sign in to open CV Pulse.'), 'Error: Sign in to open CV Pulse.'],
    [new TypeError('x is not a function'), 'Error: x is not a function'],
  ];
  for (const [failure, text] of cases) assert.equal(failureText(failure), text, String(failure));
});

test('the mining page shows the same texts: a refusal alone, its own failure after "Error: "', async () => {
  const cases = [
    [() => Promise.reject('Power control unavailable'), 'Power control unavailable'],
    [() => Promise.reject(new Error('Desktop status unavailable.')), 'Error: Desktop status unavailable.'],
  ];
  for (const [invoke, text] of cases) {
    const actions = createActions({ invoke, poll: async () => {}, reviewed: () => null });
    await actions.run('cooler_mining');
    assert.equal(actions.feedback, text);
  }
});
