// The mining dashboard's parts under node, over a fake document and bridge.
import test from 'node:test';
import assert from 'node:assert/strict';

import { TEXT, ChartHistory, createDashboard } from '../../../ui/mining/mining.js';
import { createActions } from '../../../ui/mining/dashboard/actions.js';
import { createDeferredPaint } from '../../../ui/mining/dashboard/deferred-paint.js';
import { createHeroPanel } from '../../../ui/mining/dashboard/hero-panel.js';
import { createLocalPanel, sampleOf } from '../../../ui/mining/dashboard/local-panel.js';
import { createStatePoll } from '../../../ui/mining/dashboard/state-poll.js';
import { countLeftovers } from '../testing/leftovers.mjs';

const WALLET = `0x${'3a'.repeat(20)}`;
const settle = () => new Promise((resolve) => setImmediate(resolve));
// A promise with its resolve and reject at hand.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A document of the ids asked for: each element an event target with the fields the dashboard writes.
function fakeDocument() {
  const doc = new EventTarget();
  doc.visibilityState = 'visible';
  const elements = new Map();
  doc.getElementById = (id) => {
    if (!elements.has(id)) elements.set(id, Object.assign(new EventTarget(), { id, textContent: '', disabled: false, hidden: false, value: '' }));
    return elements.get(id);
  };
  doc.show = (state) => {
    doc.visibilityState = state;
    doc.dispatchEvent(new Event('visibilitychange'));
  };
  return doc;
}

test('deferred paint: shown draws at once; hidden keeps the latest per part, in the order they came, until shown', () => {
  const doc = fakeDocument();
  const drawn = [];
  const { paint } = createDeferredPaint(doc);
  paint('state', () => drawn.push('state 1'));
  assert.deepEqual(drawn, ['state 1']);
  doc.show('hidden');
  paint('state', () => drawn.push('state 2'));
  paint('hero', () => drawn.push('hero'));
  paint('state', () => drawn.push('state 3'));
  assert.deepEqual(drawn, ['state 1']);
  doc.show('visible');
  assert.deepEqual(drawn, ['state 1', 'hero', 'state 3']);
  doc.show('hidden');
  doc.show('visible');
  assert.equal(drawn.length, 3, 'nothing waits twice');
});

test('deferred paint: dispose() removes its visibility listener', () => {
  const doc = fakeDocument();
  const left = countLeftovers({ document: doc }, [doc]);
  left.start();
  try {
    const painter = createDeferredPaint(doc);
    assert.deepEqual(left.report().listeners, ['document visibilitychange']);
    painter.dispose();
    assert.deepEqual(left.report().listeners, []);
  } finally {
    left.stop();
  }
});

test('state poll: a late answer never replaces a newer one, nor does its failure show', async () => {
  const replies = [deferred(), deferred(), deferred(), deferred()];
  let call = 0;
  const shown = [];
  const poll = createStatePoll(() => replies[call++].promise, { show: (s) => shown.push(s.n), failed: () => shown.push('failed') });
  const first = poll();
  const second = poll();
  replies[1].resolve({ n: 2 });
  await second;
  replies[0].resolve({ n: 1 });
  await first;
  assert.deepEqual(shown, [2]);
  const third = poll();
  const fourth = poll();
  replies[3].resolve('not an object');
  await fourth;
  replies[2].reject(new Error('late'));
  await third;
  assert.deepEqual(shown, [2, 'failed'], 'a reply that is no object fails; the older failure is dropped');
});

test('hero panel: one read at a time, again after 30 s, and an answer for another wallet is dropped', async () => {
  const texts = new Map();
  let clock = 0;
  const reads = [];
  const follow = createHeroPanel({
    invoke: (command) => {
      const reply = deferred();
      reads.push({ command, reply });
      return reply.promise;
    },
    now: () => clock,
    timeOfDay: () => '12:00',
    setText: (id, text) => texts.set(id, text),
    paint: (part, draw) => draw(),
  });
  follow(null);
  assert.equal(texts.get('hero-status'), TEXT.heroSignIn);
  assert.equal(reads.length, 0);
  follow(WALLET);
  assert.equal(texts.get('hero-status'), TEXT.heroLoading);
  await settle();
  follow(WALLET);
  await settle();
  assert.deepEqual(reads.map((r) => r.command), ['hero_stats'], 'no second read while one runs');
  reads[0].reply.resolve({ wallet: WALLET, known: true, rate: 2.5e6, balance: '1', paid: '0', immature: '0', minimum: '1', accepted: 3, rejected: 0, payments: [] });
  await settle();
  assert.equal(texts.get('hero-status'), 'Updated 12:00');
  assert.equal(texts.get('hero-rate'), '2.50 MH/s');
  clock = 29999;
  follow(WALLET);
  await settle();
  assert.equal(reads.length, 1);
  clock = 30000;
  follow(WALLET);
  await settle();
  assert.equal(reads.length, 2);
  follow(`0x${'4b'.repeat(20)}`);
  reads[1].reply.resolve({ wallet: WALLET, known: true, rate: 9e6 });
  await settle();
  assert.equal(texts.get('hero-rate'), 'Unavailable', 'the old wallet\'s answer is not shown');
  assert.equal(texts.get('hero-status'), TEXT.heroLoading);
});

test('hero panel: a failed read empties the figures and says so', async () => {
  const texts = new Map();
  const follow = createHeroPanel({
    invoke: () => Promise.reject(new Error('down')),
    now: () => 0,
    timeOfDay: () => '',
    setText: (id, text) => texts.set(id, text),
    paint: (part, draw) => draw(),
  });
  follow(WALLET);
  await settle();
  assert.equal(texts.get('hero-status'), TEXT.heroFailed);
  assert.equal(texts.get('hero-shares'), '— / —');
});

test('local panel: the figures of the sample and the chart\'s line, nothing drawn without a context', () => {
  const texts = new Map();
  const strokes = [];
  const chart = {
    width: 100,
    height: 50,
    getContext: () => ({ clearRect() {}, beginPath: () => strokes.push([]), moveTo: (x, y) => strokes.at(-1).push([x, y]), lineTo: (x, y) => strokes.at(-1).push([x, y]), stroke() {} }),
  };
  const history = new ChartHistory();
  const render = createLocalPanel(chart, history, (id, text) => texts.set(id, text));
  const state = (at, hashrate) => ({ localStats: { at, hashrate, accepted: 4, rejected: 1 }, workerStats: { stale: 2, difficulty: 7 } });
  for (const [at, rate] of [[1, 1e6], [2, 2e6]]) {
    history.update(sampleOf(state(at, rate)));
    render(state(at, rate));
  }
  assert.equal(texts.get('hashrate'), '2.00 MH/s');
  assert.equal(texts.get('average'), '1.50 MH/s');
  assert.equal(texts.get('shares'), '4 / 1 / 2');
  assert.equal(texts.get('difficulty'), '— / 7');
  assert.deepEqual(strokes, [[[0, 25], [100, 4]]]);
  assert.equal(sampleOf({ workerStats: { stale: 1 } }), null);
  const bare = createLocalPanel({ width: 10, height: 10 }, history, () => {});
  assert.doesNotThrow(() => bare(state(3, 1e6)));
});

test('actions: one at a time, a poll after each, the start sends what was reviewed and a stop cancels it', async () => {
  const calls = [];
  const waits = [];
  const first = { ready: true, method: 'passkey', account: 'a', wallet: WALLET, pool: 'StratumX' };
  const invoke = (command, args) => {
    calls.push(args === undefined ? command : [command, args]);
    if (command === 'mining_state') {
      const reply = deferred();
      waits.push(reply);
      return reply.promise;
    }
    return Promise.resolve();
  };
  let polls = 0;
  const reviewed = { method: 'passkey', account: 'a', wallet: WALLET };
  const actions = createActions({ invoke, poll: async () => (polls += 1), reviewed: () => reviewed });
  const started = actions.start();
  assert.equal(actions.busy, true);
  await actions.connect();
  assert.deepEqual(calls, ['mining_state'], 'a connect while the start runs is ignored');
  waits[0].resolve(first);
  await settle();
  waits[1].resolve(first);
  await started;
  assert.deepEqual(calls.at(-1), ['start_mining', { consent: true, expectedPool: 'StratumX', expectedMethod: 'passkey', expectedAccount: 'a', expectedWallet: WALLET }]);
  assert.equal(polls, 1);
  assert.equal(actions.busy, false);

  const again = actions.start();
  waits[2].resolve(first);
  await settle();
  await actions.stop();
  waits[3].resolve(first);
  await again;
  assert.equal(actions.feedback, `Error: ${TEXT.startCancelled}`);
  assert.equal(calls.filter((c) => c[0] === 'start_mining').length, 1);

  await actions.run('choose_pool', { pool: 'HeroMiners' });
  assert.deepEqual(calls.at(-1), ['choose_pool', { pool: 'HeroMiners' }]);
  assert.equal(actions.feedback, '', 'a good action clears the failure');
});

test('the dashboard: dispose() leaves no listener on the document or its controls', async () => {
  const doc = fakeDocument();
  const ids = ['live-start', 'stop', 'bind-passkey', 'cooler', 'pool', 'website'];
  const left = countLeftovers({ document: doc }, [doc, ...ids.map((id) => doc.getElementById(id))]);
  left.start();
  const calls = [];
  const dashboard = createDashboard({ doc, invoke: async (command) => (calls.push(command), { ready: true }) });
  assert.equal(left.report().listeners.length, 7);
  doc.getElementById('website').dispatchEvent(new Event('click'));
  await settle();
  assert.deepEqual(calls, ['open_website']);
  dashboard.dispose();
  assert.deepEqual(left.report().listeners, []);
  left.stop();
  for (const id of ids) doc.getElementById(id).dispatchEvent(new Event(id === 'pool' ? 'change' : 'click'));
  await settle();
  assert.deepEqual(calls, ['open_website'], 'no control answers after dispose');
});
