// The storm level, the aurora grid and the field-line shape.
import test from 'node:test';
import assert from 'node:assert/strict';
import { observedStorm, stormSoundChange, stormBadge, STORM_COLORS } from '../../../../ui/space/layers/magnetosphere/storm-state.js';
import {
  decodeAurora, auroraStatus, auroraStatusText, auroraPhase, emissionProfile, curtainCells, AURORA_CELLS,
} from '../../../../ui/space/data/aurora-data.js';
import { fieldCurve } from '../../../../ui/space/layers/magnetosphere/field-lines.js';

const T = 1_750_000_000;
const gridText = (fill = (i) => i % 101) => Buffer.from(Uint8Array.from({ length: AURORA_CELLS }, (_, i) => fill(i))).toString('base64');
const grid = (text) => ({ t: T - 600, forecast: T, longitudeStep: 1, latitudeStep: 1, encoding: 'u8-base64-latlon-360x181', grid: text });

test('decodeAurora takes exactly 65,160 bytes of at most 100 in at most 90,000 characters', () => {
  const text = gridText();
  assert.equal(text.length, 86880);
  const decoded = decodeAurora(grid(text));
  assert.equal(decoded.length, AURORA_CELLS);
  assert.equal(decoded[100], 100);
  assert.equal(decoded[65159], 65159 % 101);

  const cases = [
    ['90,001 characters', text + ' '.repeat(90001 - text.length)],
    ['a value of 101', gridText((i) => (i === 777 ? 101 : 3))],
    ['one byte short', Buffer.from(new Uint8Array(AURORA_CELLS - 1)).toString('base64')],
    ['not Base64', '*'.repeat(86880)],
    ['not text', 42],
  ];
  for (const [what, value] of cases) assert.equal(decodeAurora(grid(value)), null, what);
  assert.equal(decodeAurora({ ...grid(text), encoding: 'u16-other' }), null, 'another encoding');
  assert.equal(decodeAurora(null), null);
});

test('decodeAurora reads the older "points" form and skips bad triples', () => {
  const points = [[0, 0, 7], [360, 10, 9.6], [359, -90, 100], [12.5, 0, 50], [10, 91, 50], [10, 0, 101], [10, 0, -1], 'x', [1, 2], [20, 45, '9']];
  const decoded = decodeAurora({ t: T, forecast: T, points });
  assert.equal(decoded[90 * 360 + 0], 7);
  assert.equal(decoded[100 * 360 + 0], 10, '360 falls on 0, the probability is rounded');
  assert.equal(decoded[359], 100);
  assert.equal(decoded.reduce((a, b) => a + b, 0), 117, 'nothing else was filled');
  assert.equal(decodeAurora({ points: Array.from({ length: AURORA_CELLS + 1 }, () => [0, 0, 1]) }), null, 'too many triples');
});

test('auroraStatus: the forecast within 7,200 s of its input, neither from the future', () => {
  const feed = (t, forecast, extra = {}) => ({ data: { t, forecast, encoding: 'u8-base64-latlon-360x181', grid: '' }, checked: T, ...extra });
  const cases = [
    ['current', feed(T - 600, T), true, 'Current forecast'],
    ['forecast 7,200 s on', feed(T - 600, T - 600 + 7200), true, 'Current forecast'],
    ['forecast 7,201 s on', feed(T - 600, T - 600 + 7201), true, 'Unavailable'],
    ['forecast before its input', feed(T - 600, T - 601), true, 'Unavailable'],
    ['input 7,201 s old', feed(T - 7201, T), true, 'Unavailable'],
    ['input 121 s ahead', feed(T + 121, T + 200), true, 'Unavailable'],
    ['input 120 s ahead', feed(T + 120, T + 200), true, 'Unavailable'],
    ['checked 121 s ahead', feed(T - 60, T, { checked: T + 121 }), true, 'Unavailable'],
    ['no checked time', feed(T - 60, T, { checked: null }), true, 'Unavailable'],
    ['older than an hour', feed(T - 3700, T), true, 'Cached · stale'],
    ['an error', feed(T - 60, T, { error: 'NOAA HTTP 503' }), true, 'Cached · stale'],
    ['replay', feed(T - 60, T), false, 'Archived forecast'],
  ];
  for (const [what, entry, live, state] of cases) assert.equal(auroraStatus(entry, T, live).state, state, what);
  assert.equal(auroraStatus(undefined, T, true).available, false);
  const ok = auroraStatus(feed(T - 600, T), T, true);
  assert.equal(
    auroraStatusText(ok),
    'OVATION · Current forecast · Input 2025-06-15 14:56 UTC · Forecast 2025-06-15 15:06 UTC · Retrieved 2025-06-15 15:06 UTC. Heights 90–320 km, colours and folds are illustrative; no measured curtain geometry.',
  );
  assert.equal(auroraStatusText(auroraStatus(null, T, true)), 'OVATION unavailable for this time. No aurora reconstructed.');
});

test('auroraPhase wraps a day and stops under reduced motion', () => {
  assert.equal(auroraPhase(86400 * 3 + 5.5, false), 5.5);
  assert.equal(auroraPhase(T, true), 0);
  assert.equal(auroraPhase(NaN, false), 0);
});

test('emissionProfile: green peaks at 135 km, red at 255 km, violet at 103 km; nothing outside 90–320 km', () => {
  const at = (h) => emissionProfile(h);
  assert.equal(at(135).green, 1);
  assert.ok(Math.abs(at(255).red - 0.28) < 1e-9);
  assert.ok(Math.abs(at(103).violet - 0.12) < 1e-9);
  for (const [key, h] of [['green', 135], ['red', 255], ['violet', 103]]) {
    assert.ok(at(h)[key] > at(h - 1)[key] && at(h)[key] > at(h + 1)[key], `${key} peaks at ${h}`);
  }
  for (const h of [89, 90, 320, 400, NaN]) {
    const e = at(h);
    assert.equal(e.green + e.red + e.violet, 0, `${h} km`);
  }
  assert.ok(at(94).green < at(98).green, 'faded in from 90 to 98 km');
  assert.ok(at(310).red < at(300).red, 'faded out from 300 to 320 km');
});

test('curtains stand on even latitudes within four rows of a lit cell in either grid', () => {
  const a = new Uint8Array(AURORA_CELLS);
  const b = new Uint8Array(AURORA_CELLS);
  a[(67 + 90) * 360 + 10] = 40; // 67° N, 10° E
  b[(-70 + 90) * 360 + 200] = 5; // 70° S, 200° E
  const out = new Float32Array(360 * 91 * 2);
  const n = curtainCells(a, b, out);
  const cells = [];
  for (let i = 0; i < n; i += 1) cells.push([out[2 * i], out[2 * i + 1]]);
  assert.deepEqual(cells, [[200, -74], [200, -72], [200, -70], [200, -68], [200, -66], [10, 64], [10, 66], [10, 68], [10, 70]]);
  assert.equal(curtainCells(new Uint8Array(AURORA_CELLS), null, out), 0);
});

test('observedStorm: a whole G of a fresh "scales" feed', () => {
  const snap = (data, extra = {}) => ({ feeds: { scales: { data, checked: T, ...extra } } });
  assert.deepEqual(observedStorm(snap({ t: T - 60, g: 3, s: 0, r: 1 }), T), { g: 3, t: T - 60 });
  assert.deepEqual(observedStorm(snap({ t: T - 60, g: 0 }), T), { g: 0, t: T - 60 });
  for (const [what, s] of [
    ['stale', snap({ t: T - 1800, g: 3 })],
    ['an error', snap({ t: T - 60, g: 3 }, { error: 'x' })],
    ['G 2.5', snap({ t: T - 60, g: 2.5 })],
    ['G 6', snap({ t: T - 60, g: 6 })],
    ['G as text', snap({ t: T - 60, g: '3' })],
    ['no feeds', {}],
  ]) assert.equal(observedStorm(s, T), null, what);
  const proto = Object.create({ feeds: { scales: { data: { t: T, g: 5 } } } });
  assert.equal(observedStorm(proto, T), null, 'inherited members are not data');
});

test('stormSoundChange: a changed G with a newer scales time, live only', () => {
  const s = (g, t) => ({ g, t });
  const cases = [
    ['G1 → G2 newer', s(1, T), s(2, T + 60), true, true],
    ['G2 → G1 newer', s(2, T), s(1, T + 60), true, true],
    ['same G', s(2, T), s(2, T + 60), true, false],
    ['same time', s(1, T), s(2, T), true, false],
    ['older', s(1, T), s(2, T - 60), true, false],
    ['replay', s(1, T), s(2, T + 60), false, false],
    ['no previous', null, s(2, T + 60), true, false],
    ['no next', s(1, T), null, true, false],
  ];
  for (const [what, a, b, live, expected] of cases) assert.equal(stormSoundChange(a, b, live), expected, what);
});

test('the storm badge and palette', () => {
  assert.equal(stormBadge(0, true), '');
  assert.equal(stormBadge(5, true), 'G5 · Extreme · NOAA observed · ILLUSTRATIVE storm effect');
  assert.equal(stormBadge(2, false), 'G2 · Moderate · NOAA observed · ILLUSTRATIVE storm effect · wind / Bz unavailable');
  assert.equal(STORM_COLORS[5], 0x8c197b);
});

test('fieldCurve: both ends on the Earth, the tail stretched on the night side', () => {
  for (let shell = 0; shell < 4; shell += 1)
    for (const phi of [0, 1, Math.PI, 4]) {
      for (const t of [0, Math.PI]) {
        const p = fieldCurve(t, shell, phi);
        assert.ok(Math.abs(Math.hypot(p.x, p.y, p.z) - 1) < 1e-12, `shell ${shell} φ ${phi} t ${t}`);
      }
      const top = fieldCurve(Math.PI / 2, shell, phi);
      const reach = 1.65 + 0.52 * shell;
      assert.ok(Math.abs(top.y) < 1e-12);
      const stretch = Math.cos(phi) > 0 ? 2.45 : 0.78;
      assert.ok(Math.abs(top.x - reach * Math.cos(phi) * stretch) < 1e-12, `apex of shell ${shell} φ ${phi}`);
    }
  const north = fieldCurve(0, 0, 0);
  assert.ok(north.y > 0, 't = 0 starts in the north');
});

test('the field lines follow the response: flow, compression and the CME contact envelope', async () => {
  const { createMagneticField } = await import('../../../../ui/space/layers/magnetosphere/field-lines.js');
  const { magnetosphereResponse } = await import('../../../../ui/space/data/magnetosphere-response.js');
  const field = createMagneticField();
  const u = field.mesh.material.uniforms;
  const wind = { data: [{ t: T - 60, speed: 620, density: 9 }], checked: T };
  const mag = { data: [{ t: T - 60, bz: -8 }], checked: T };
  const cme = { data: [{ id: 'C', start: T - 70000, models: [{ completed: T - 6000, arrival: T - 2, cmeIds: ['C'] }] }], checked: T, error: null };
  const snap = { illustrativeCmes: true, feeds: { wind, mag, cme, models: { data: [], checked: T, error: null } } };
  const response = magnetosphereResponse(snap, T);
  assert.equal(response.valid, true);
  field.update(snap, T, 12, true, true);
  assert.ok(Math.abs(field.compression - Math.min(1.14, Math.max(0.75, response.r0 / 10))) < 1e-12);
  assert.ok(Math.abs(u.uFlow.value - Math.min(1, 0.15 + 0.08 * response.pressure)) < 1e-12);
  assert.equal(u.uContact.value, 2 / 5, 'the envelope two seconds after the arrival');
  assert.equal(u.uClock.value, 0, 'reduced motion holds the clock');
  // The CME layer off drops the contact; without a valid response all rests.
  field.update({ ...snap }, T, 12, true, false);
  assert.equal(u.uContact.value, 0);
  field.update({ feeds: { wind, mag: { data: [{ t: T - 900, bz: -8 }], checked: T } } }, T, 12, true, true);
  assert.deepEqual([field.compression, u.uFlow.value, u.uContact.value], [1, 0, 0]);
  field.update(snap, T * 1000, 3, false, true);
  assert.ok(field.compression < 1, 'a time in milliseconds is read as such');
  field.clear();
  assert.equal(field.compression, 1);
  assert.equal(field.mesh.geometry.attributes.position.count, 4 * 12 * 96 * 2);
});
