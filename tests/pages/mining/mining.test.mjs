// The mining dashboard's pure rules under node.
import test from 'node:test';
import assert from 'node:assert/strict';

import {
  ChartHistory,
  EMPTY_HERO_FIGURES,
  TEXT,
  chartPoints,
  connectionText,
  formatQuai,
  formatUptime,
  heroFigures,
  localFigures,
  messageText,
  payoutLines,
  startPolling,
  statusBadge,
} from '../../../ui/mining/mining.js';

const E18 = 10n ** 18n;
const TX = `0x${'ab'.repeat(32)}`;
const time = (s) => `T${s}`;

test('amounts are exact and refuse what is not 1 to 39 digits of text', () => {
  const cases = [
    [(15n * E18 / 10n).toString(), '1.5 QUAI'],
    [E18.toString(), '1 QUAI'],
    ['0', '0 QUAI'],
    ['1', '0.000000000000000001 QUAI'],
    ['9'.repeat(39), '999999999999999999999.999999999999999999 QUAI'],
    ['000000000000000000000000000000000000001', '0.000000000000000001 QUAI'],
    ['123456789012345678901234567890123456789', '123456789012345678901.234567890123456789 QUAI'],
    ['1234567890123456789012345678901234567890', 'Unavailable'],
    [1500000000000000000, 'Unavailable'],
    [0, 'Unavailable'],
    ['', 'Unavailable'],
    ['-1', 'Unavailable'],
    ['1.5', 'Unavailable'],
    [' 1', 'Unavailable'],
    [null, 'Unavailable'],
    [undefined, 'Unavailable'],
  ];
  for (const [value, shown] of cases) assert.equal(formatQuai(value), shown, `amount ${JSON.stringify(value)}`);
});

test('HeroMiners figures: credited, remaining to minimum and awaiting payout', () => {
  const base = { rate: 12345678, accepted: 10, rejected: 2, payments: [] };
  const cases = [
    // [stats, field, shown]
    [{ balance: '2', paid: '3' }, 'credit', '0.000000000000000005 QUAI'],
    [{ balance: '2', paid: 3 }, 'credit', 'Unavailable'],
    [{ balance: E18.toString(), minimum: (5n * E18).toString() }, 'gap', '4 QUAI'],
    [{ balance: (5n * E18).toString(), minimum: E18.toString() }, 'gap', '0 QUAI'],
    [{ balance: E18.toString(), minimum: E18.toString() }, 'gap', '0 QUAI'],
    [{ balance: null, minimum: E18.toString() }, 'gap', 'Unavailable'],
    [{ known: true, balance: '7' }, 'balance', '0.000000000000000007 QUAI'],
    [{ known: true, balance: null, immature: '5' }, 'balance', TEXT.maturing],
    [{ known: true, balance: null, immature: '0' }, 'balance', TEXT.noBalance],
    [{ known: true, immature: null }, 'balance', TEXT.noBalance],
    [{ known: false, balance: null, immature: '5' }, 'balance', 'Unavailable'],
    [{ paid: E18.toString() }, 'paid', '1 QUAI'],
    [{ immature: '0' }, 'immature', '0 QUAI'],
    [{}, 'rate', '12.35 MH/s'],
    [{ rate: 'fast' }, 'rate', 'Unavailable'],
    [{}, 'shares', '10 / 2'],
    [{ accepted: 1.5, rejected: 2 ** 53 }, 'shares', '— / —'],
  ];
  for (const [stats, field, shown] of cases) {
    assert.equal(heroFigures({ ...base, ...stats }, time)[field], shown, `${field} of ${JSON.stringify(stats)}`);
  }
  assert.equal(EMPTY_HERO_FIGURES.shares, '— / —');
  assert.equal(EMPTY_HERO_FIGURES.history, 'Unavailable');
});

test('payouts are pairs of a checked transaction and amount and a time', () => {
  const cases = [
    [[], TEXT.noPayouts],
    [[`${TX}:${E18}`, 1700000000], `T1700000000 · 1 QUAI`],
    [[`${TX}:${E18}`, 1700000000, `${TX}:5`], `T1700000000 · 1 QUAI`],
    [[`${TX}:1`, 1, `${TX.toUpperCase().replace('0X', '0x')}:2`, 99999999999], `T1 · 0.000000000000000001 QUAI\nT99999999999 · 0.000000000000000002 QUAI`],
    [[`${TX}:1`, 1e11], 'Unavailable'],
    [[`${TX}:1`, 0], 'Unavailable'],
    [[`${TX}:1`, 1.5], 'Unavailable'],
    [[`${TX}:1`, '1700000000'], 'Unavailable'],
    [[`0x${'a'.repeat(63)}:1`, 1700000000], 'Unavailable'],
    [[`0x${'g'.repeat(64)}:1`, 1700000000], 'Unavailable'],
    [[`${TX}x:1`, 1700000000], 'Unavailable'],
    [[`${TX}:${'9'.repeat(40)}`, 1700000000], 'Unavailable'],
    [[`${TX}`, 1700000000], 'Unavailable'],
    [[`${TX}:1`], 'Unavailable'],
    [[{ tx: TX }, 1700000000], 'Unavailable'],
    [null, 'Unavailable'],
    ['0x', 'Unavailable'],
  ];
  for (const [payments, shown] of cases) assert.equal(payoutLines(payments, time), shown, JSON.stringify(payments));
});

test('uptime in minutes and seconds', () => {
  for (const [seconds, shown] of [[125, '2m 5s'], [0, '0m 0s'], [59.9, '0m 59s'], [3600, '60m 0s'], [null, '—'], [undefined, '—'], ['125', '—'], [-5, '—'], [Infinity, '—']]) {
    assert.equal(formatUptime(seconds), shown, String(seconds));
  }
});

test('status badge: the first rule that holds', () => {
  const stats = (hashrate) => ({ localStats: { at: 1, hashrate } });
  const cases = [
    [{ running: true, cooling: true, ...stats(5e6) }, 'COOLING DOWN'],
    [{ running: true, ...stats(5e6) }, 'MINING'],
    [{ running: true, ...stats(0) }, 'CONNECTING'],
    [{ running: true, ...stats(null) }, 'CONNECTING'],
    [{ running: true, localStats: null }, 'CONNECTING'],
    [{ running: false, preparing: true, resuming: true, ready: true }, 'PREPARING'],
    [{ resuming: true, ready: true }, 'WAITING TO RESUME'],
    [{ ready: true, ...stats(5e6) }, 'READY'],
    [{}, 'OFFLINE'],
  ];
  for (const [state, badge] of cases) assert.equal(statusBadge(state), badge, JSON.stringify(state));
});

test('connection: the first rule that holds', () => {
  const cases = [
    [{ running: true, localStats: { hashrate: 5, connectionError: true }, workerStats: {} }, 'Miner reports a connection error'],
    [{ running: true, pool: 'HeroMiners', jobNotifications: 3, localStats: { hashrate: 5 }, workerStats: {} }, 'Rigel receiving jobs · HeroMiners'],
    [{ running: true, jobNotifications: 3, localStats: { hashrate: 5 } }, 'Rigel receiving jobs · HeroMiners'],
    [{ running: true, pool: 'HeroMiners', jobNotifications: 0, localStats: { hashrate: 5 } }, 'Waiting for pool confirmation'],
    [{ running: true, pool: 'HeroMiners', jobNotifications: 3, localStats: { hashrate: 0 } }, 'Waiting for pool confirmation'],
    [{ running: true, pool: 'StratumX', jobNotifications: 3, localStats: { hashrate: 5 }, workerStats: { stale: 0 } }, 'Worker connected · StratumX'],
    [{ running: true, pool: 'StratumX', jobNotifications: 3, localStats: { hashrate: 5 } }, 'Waiting for pool confirmation'],
    [{ running: false, workerStats: { stale: 1 } }, 'Worker connected · StratumX'],
    [{ running: false, localStats: null, workerStats: null }, 'Offline'],
  ];
  for (const [state, shown] of cases) assert.equal(connectionText(state), shown, JSON.stringify(state));
});

test('message line: cooling, then feedback, then the reply; unchanged while busy', () => {
  const cases = [
    [{ running: true, cooling: true, message: 'm' }, false, 'refused', TEXT.cooling],
    [{ running: false, cooling: true, message: 'm' }, false, 'refused', 'refused'],
    [{ message: 'Mining stopped' }, false, '', 'Mining stopped'],
    [{ message: null }, false, '', ''],
    [{ running: true, cooling: true }, true, 'x', null],
  ];
  for (const [state, busy, feedback, shown] of cases) assert.equal(messageText(state, busy, feedback), shown);
});

test('chart history keeps one sample per "at" and at most 120', () => {
  const h = new ChartHistory();
  h.update({ at: 1, hashrate: 10 });
  h.update({ at: 1, hashrate: 99 });
  assert.deepEqual(h.hashrates, [10]);
  assert.deepEqual(chartPoints(h.hashrates, 800, 120), [], 'one sample draws no line');
  assert.equal(localFigures({ hashrate: 10 }, h).hashrate, '0.00 MH/s');
  for (let at = 2; at <= 121; at += 1) h.update({ at, hashrate: at * 10 });
  assert.equal(h.samples.length, 120);
  assert.equal(h.samples[0].at, 2, 'the 121st sample drops the first');
  h.update({ at: 200, hashrate: NaN });
  assert.deepEqual(h.samples, [], 'a sample without a finite hashrate empties the history');
  h.update({ at: 201, hashrate: 5 });
  h.update(null);
  assert.deepEqual(h.samples, []);
});

test('chart points scale to the peak, which is at least 1', () => {
  assert.deepEqual(chartPoints([0, 50, 100], 800, 120), [
    { x: 0, y: 116 },
    { x: 400, y: 60 },
    { x: 800, y: 4 },
  ]);
  assert.deepEqual(chartPoints([0, 0], 800, 120), [
    { x: 0, y: 116 },
    { x: 800, y: 116 },
  ]);
  assert.deepEqual(chartPoints([0.5, 0.25], 10, 20).map((p) => p.y), [20 - 4 - 12 * 0.5, 20 - 4 - 12 * 0.25]);
});

test('local figures with and without a sample', () => {
  const h = new ChartHistory();
  h.update({ at: 1, hashrate: 2e6 });
  h.update({ at: 2, hashrate: 4e6 });
  assert.deepEqual(
    localFigures({ hashrate: 4e6, deviceStates: ['mining', 'idle'], accepted: 3, rejected: 0, stale: 1, difficulty: 42 }, h),
    { jobState: 'mining, idle', hashrate: '4.00 MH/s', average: '3.00 MH/s', shares: '3 / 0 / 1', difficulty: '— / 42' },
  );
  assert.deepEqual(localFigures(null, new ChartHistory()), {
    jobState: 'Unavailable',
    hashrate: 'Unavailable',
    average: 'Unavailable',
    shares: '— / — / —',
    difficulty: '— / —',
  });
  assert.equal(localFigures({ hashrate: 1, deviceStates: [] }, h).jobState, 'Unavailable');
});

test('polling runs at once and then on the interval', () => {
  const timers = {
    handlers: [],
    setInterval(fn, ms) {
      this.handlers.push([fn, ms]);
      return 7;
    },
    clearInterval(h) {
      this.cleared = h;
    },
  };
  let runs = 0;
  const stop = startPolling(() => (runs += 1), 2000, timers);
  assert.equal(runs, 1);
  assert.equal(timers.handlers[0][1], 2000);
  timers.handlers[0][0]();
  assert.equal(runs, 2);
  stop();
  assert.equal(timers.cleared, 7);
});
