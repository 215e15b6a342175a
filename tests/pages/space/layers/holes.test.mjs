// Coronal holes: which rows are drawn, the contour geometry on the Sun, and
// the status, badge and information texts.
import test from 'node:test';
import assert from 'node:assert/strict';
import { holeGeometry, holeRows } from '../../../../ui/space/layers/holes/geometry.js';
import { holeBadge, holeInfo, holeStatus } from '../../../../ui/space/layers/holes/holes.js';
import { bodyFixedBasis, heliographicDirections } from '../../../../ui/space/data/science.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const angle = (a, b) => Math.acos(Math.min(1, Math.max(-1, dot(a, b) / Math.hypot(...a) / Math.hypot(...b))));
const ring = (n, r = 10, lon0 = 0, lat0 = 0) =>
  Array.from({ length: n }, (_, i) => [lon0 + r * Math.cos((2 * Math.PI * i) / n), lat0 + r * Math.sin((2 * Math.PI * i) / n)]);
const row = (id, t, extra = {}) => ({ id, t, points: ring(8), classification: 'inferred', ...extra });
const ids = (rows) => rows.map((r) => r.id);

test('row selection: local detection first, catalogues only when it has not answered', () => {
  const catalogue = { data: [row('hv1', T - 100, { classification: 'observed' })] };
  const hek = { data: [row('hek1', T - 100, { classification: 'observed' }), row('hek2', T - 100, { classification: 'inferred' })] };
  const cases = [
    ['inferred rows are used', { holesLocal: { data: [row('a', T - 10)], checked: T }, holesHv: catalogue }, ['a']],
    ['an empty local answer hides the catalogues', { holesLocal: { data: [], checked: T - 5 }, holesHv: catalogue, holes: hek }, []],
    ['a local error without rows falls back', { holesLocal: { data: [], checked: T, error: 'Tool failed' }, holesHv: catalogue, holes: hek }, ['hv1', 'hek1']],
    ['a local answer checked after the time falls back', { holesLocal: { data: [], checked: T + 5 }, holes: hek }, ['hek1']],
    ['no local entry falls back', { holesHv: catalogue }, ['hv1']],
    ['rows after the selected time are not eligible', { holesLocal: { data: [row('late', T + 1)], checked: T - 1 }, holesHv: catalogue }, []],
    ['rows 59 s older than the newest are kept, 60 s not', { holesLocal: { data: [row('new', T), row('59', T - 59), row('60', T - 60)], checked: T } }, ['new', '59']],
    ['repeated ids: the first wins', { holesLocal: { data: [row('x', T, { area: 1 }), row('x', T, { area: 2 })], checked: T } }, ['x']],
    ['points must be an array', { holesLocal: { data: [{ id: 'p', t: T, points: 'POLYGON', classification: 'inferred' }], checked: T }, holesHv: catalogue }, []],
    ['a feed whose data is not an array gives nothing', { holesLocal: { data: { 0: row('o', T) }, checked: T }, holesHv: { data: 'x' } }, []],
  ];
  for (const [what, feeds, want] of cases) assert.deepEqual(ids(holeRows(feeds, T)), want, what);
  const many = Array.from({ length: 40 }, (_, i) => row(`h${i}`, T - (i % 3)));
  const kept = holeRows({ holesLocal: { data: many, checked: T } }, T);
  assert.equal(kept.length, 32);
  assert.ok(!ids(kept).includes('h32'), 'the 33rd eligible hole is not drawn');
  assert.equal(kept[0].area, undefined);
  assert.equal(holeRows({ holesLocal: { data: [row('x', T, { area: 1 }), row('x', T, { area: 2 })], checked: T } }, T)[0].area, 1);
});

test('row selection ignores keys inherited from a patched Object.prototype', () => {
  Object.prototype.holesLocal = { data: [row('evil', T)], checked: T };
  try {
    assert.deepEqual(holeRows({}, T), []);
  } finally {
    delete Object.prototype.holesLocal;
  }
});

test('contour geometry: point counts, value checks and the hemisphere limit', () => {
  const cases = [
    ['3 points', ring(3), false],
    ['4 points', ring(4), true],
    ['4,096 points', ring(4096), true],
    ['4,097 points', ring(4097), false],
    ['a longitude of 181', [...ring(5), [181, 0]], false],
    ['a latitude of -91', [...ring(5), [0, -91]], false],
    ['a non-finite number', [...ring(5), [NaN, 0]], false],
    ['a point of three numbers', [...ring(5), [1, 2, 3]], false],
    ['a point 88° from the centre', [[88, 0], [0, 88], [-88, 0], [0, -88]], false],
    ['a point 80° from the centre', [[80, 0], [0, 80], [-80, 0], [0, -80]], true],
    ['closed by repeating the first point, four distinct', [...ring(4), ring(4)[0]], true],
    ['three distinct points closed by a repeat', [...ring(3), ring(3)[0]], true],
  ];
  for (const [what, points, drawn] of cases) assert.equal(holeGeometry({ t: T, points }) !== null, drawn, what);
  assert.equal(holeGeometry({ t: NaN, points: ring(8) }), null, 'a row without a finite time');
  assert.equal(holeGeometry({ t: Date.UTC(1600, 0, 1) / 1000, points: ring(8) }), null, 'a time outside the ephemeris');
});

test('crossing contours are rejected in bounded time', () => {
  assert.equal(holeGeometry({ t: T, points: [[0, 0], [10, 10], [10, 0], [0, 10]] }), null, 'a bow tie');
  // A 4,096-point bow tie: two long lobes whose closing edges cross.
  const bow = [];
  for (let i = 0; i < 2048; i++) bow.push([-30 + (60 * i) / 2047, 8 * Math.sin((Math.PI * i) / 2047)]);
  for (let i = 0; i < 2048; i++) bow.push([-30 + (60 * i) / 2047, -8 * Math.sin((Math.PI * i) / 2047)]);
  assert.equal(holeGeometry({ t: T, points: bow }), null, 'a long bow tie');
  // Every edge spans the whole contour: the worst case for the edge grid.
  const zigzag = Array.from({ length: 4096 }, (_, i) => [i % 2 ? 40 : -40, -40 + (80 * i) / 4095]);
  assert.equal(holeGeometry({ t: T, points: zigzag }), null, 'a zigzag closed across itself');
  const star = Array.from({ length: 4096 }, (_, i) => {
    const a = (2 * Math.PI * i * 1777) / 4096;
    return [30 * Math.cos(a), 30 * Math.sin(a)];
  });
  assert.equal(holeGeometry({ t: T, points: star }), null, 'a star polygon whose edges all cross');
  assert.equal(holeGeometry({ t: T, points: [[0, 0], [5, 0], [10, 0], [15, 0]] }), null, 'collinear points');
});

test('contour geometry lies on the unit sphere, faces outward and is finely split', () => {
  const built = holeGeometry({ t: T, points: ring(64, 25, 20, 30) });
  assert.ok(built);
  const position = built.geometry.getAttribute('position');
  assert.equal(position.count % 3, 0);
  let widest = 0;
  for (let i = 0; i < position.count; i += 3) {
    const v = [0, 1, 2].map((k) => [position.getX(i + k), position.getY(i + k), position.getZ(i + k)]);
    for (const p of v) assert.ok(Math.abs(Math.hypot(...p) - 1) < 1e-6);
    const e1 = v[1].map((x, k) => x - v[0][k]);
    const e2 = v[2].map((x, k) => x - v[0][k]);
    const normal = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]];
    assert.ok(dot(normal, v[0]) >= 0, 'outward');
    widest = Math.max(widest, angle(v[0], v[1]), angle(v[1], v[2]), angle(v[2], v[0]));
  }
  assert.ok(widest <= (6 * Math.PI) / 180 + 1e-9, `edges at most 6°, got ${(widest * 180) / Math.PI}`);
  assert.equal(built.boundary.length, 64);
});

test('a dense contour is drawn with few triangles covering the same patch, keeping a real corner', () => {
  // Solid angle of the drawn triangles (each is small and flat on the unit sphere).
  const cover = (built) => {
    const p = built.geometry.getAttribute('position');
    let sum = 0;
    for (let i = 0; i < p.count; i += 3) {
      const [a, b, c] = [0, 1, 2].map((k) => [p.getX(i + k), p.getY(i + k), p.getZ(i + k)]);
      const e1 = b.map((x, k) => x - a[k]);
      const e2 = c.map((x, k) => x - a[k]);
      sum += Math.hypot(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]) / 2;
    }
    return sum;
  };
  const sparse = holeGeometry({ t: T, points: ring(720, 5, 10, -20) });
  const dense = holeGeometry({ t: T, points: ring(4096, 5, 10, -20) });
  assert.ok(dense.geometry.getAttribute('position').count / 3 < 400, `${dense.geometry.getAttribute('position').count / 3} triangles`);
  assert.equal(dense.boundary.length, 4096);
  // The outlines differ by at most a hair (1e-4) along the rim.
  const rim = 2 * Math.PI * ((5 * Math.PI) / 180);
  assert.ok(Math.abs(cover(dense) - cover(sparse)) < rim * 1e-4, `${cover(dense)} vs ${cover(sparse)}`);
  // One point pulled out by half a degree stays a corner of the patch.
  const spike = ring(4096, 5, 10, -20);
  spike[1000] = [10 + 5.5 * Math.cos((2 * Math.PI * 1000) / 4096), -20 + 5.5 * Math.sin((2 * Math.PI * 1000) / 4096)];
  const built = holeGeometry({ t: T, points: spike });
  const tip = built.boundary[1000];
  const p = built.geometry.getAttribute('position');
  let nearest = Infinity;
  for (let i = 0; i < p.count; i += 1) nearest = Math.min(nearest, Math.hypot(p.getX(i) - tip[0], p.getY(i) - tip[1], p.getZ(i) - tip[2]));
  assert.ok(nearest < 1e-6, `the tip is a vertex (${nearest})`);
});

test('a hole at the central meridian faces Earth at its observation time', () => {
  const built = holeGeometry({ t: T, points: ring(16, 5, 0, 0) });
  const basis = bodyFixedBasis('sun', T);
  const scene = [0, 1, 2].map((i) => built.centre[0] * basis[0][i] + built.centre[1] * basis[1][i] + built.centre[2] * basis[2][i]);
  const earthward = heliographicDirections(T)(0, 0);
  assert.ok(angle(scene, earthward) < 1e-6, 'the body-fixed centre maps back to the Sun–Earth line');
  // The same contour observed a day later sits elsewhere on the rotating Sun.
  const later = holeGeometry({ t: T + 86400, points: ring(16, 5, 0, 0) });
  assert.ok(angle(built.centre, later.centre) > (5 * Math.PI) / 180);
});

const drawnRow = (r) => ({ row: r, mesh: null, centre: null });

test('status line and badge', () => {
  const none = 'No usable boundaries available. Local analysis may still be running. This does not mean no coronal holes exist.';
  assert.equal(holeStatus({ drawn: [], rejected: 0, time: T, localEntry: undefined }), none);
  const fresh = [drawnRow(row('a', T - 36)), drawnRow(row('b', T - 50))];
  assert.equal(
    holeStatus({ drawn: fresh, rejected: 0, time: T, localEntry: { data: [] } }),
    '2 locally inferred contours · 2026-06-01 11:59 UTC · Age 0.0 h · Observation time.',
  );
  const old = [drawnRow(row('c', T - 7200, { classification: 'observed' }))];
  assert.equal(
    holeStatus({ drawn: old, rejected: 1, time: T, localEntry: { data: [], error: 'No AIA image.' } }),
    '1 observed catalog contours · 2026-06-01 10:00 UTC · Age 2.0 h · Rotation-projected, not a current observation. Local update unavailable; last reliable boundaries retained. No AIA image. Some contours cannot be projected reliably.',
  );
  assert.equal(holeStatus({ drawn: [], rejected: 2, time: T }), `${none} Some contours cannot be projected reliably.`);
  assert.equal(holeBadge([], T, 0), null);
  assert.equal(holeBadge([], T, 3), 'Coronal-hole observations unavailable');
  assert.equal(holeBadge(fresh, T, 2), 'Coronal holes · 0.0 h old · Inferred boundary · Far side unobserved');
  assert.equal(holeBadge([drawnRow(row('a', T - 7200))], T, 1), 'Coronal holes · 2.0 h old · Inferred · rotation-projected · Far side unobserved');
  assert.equal(holeBadge(old, T, 1), 'Coronal holes · 2.0 h old · Rotation-projected · Far side unobserved');
  assert.equal(holeBadge([drawnRow(row('d', T, { classification: 'observed' }))], T, 1), 'Coronal holes · 0.0 h old · Observed boundaries · Far side unobserved');
});

test('information texts', () => {
  const inferred = row('ch-7', T - 3600, {
    confidence: 'Candidate',
    confidenceNote: 'Magnetic evidence is weak.',
    source: 'Local HFCM',
    channel: 'AIA 193',
    longitude: 12.34,
    latitude: -5.5,
    area: 123456.7,
    areaUnit: 'Mm²',
    polarity: 'negative',
    magneticCoverage: 0.874,
    magneticImbalance: 0.41234,
    magneticTime: T - 4000,
    clipped: true,
  });
  assert.deepEqual(holeInfo(inferred, T), {
    title: 'Coronal Hole · ch-7',
    text: [
      'INFERRED · Candidate · Local HFCM · AIA 193',
      'Observation: 2026-06-01 11:00 UTC · Age 1.0 h',
      'Longitude / latitude at observation: 12.3° / -5.5° Stonyhurst',
      'Area: 123,456.7 Mm²',
      'Magnetic polarity: negative · Usable coverage: 87%',
      'Radial flux imbalance: 0.412 · HMI observation: 2026-06-01 10:53 UTC',
      'Magnetic evidence is weak.',
      'ROTATION-PROJECTED from the observation; current shape and persistence are not measured. Source contour is clipped at the observed limb. Far side is unobserved; no new holes are generated. NOAA map is a separate daily forecaster analysis.',
    ].join('\n'),
  });
  const observed = { id: 'hek-1', t: T, points: [], classification: 'observed', source: 'HEK', area: 5 };
  assert.deepEqual(holeInfo(observed, T).text.split('\n'), [
    'OBSERVED CATALOG BOUNDARY · HEK · channel unavailable',
    'Observation: 2026-06-01 12:00 UTC · Age 0.0 h',
    'Longitude / latitude at observation: unavailable° Stonyhurst',
    'Area: 5 (unit unavailable)',
    'Boundary at observation time. Far side is unobserved; no new holes are generated. NOAA map is a separate daily forecaster analysis.',
  ]);
  const sparse = holeInfo({ id: 'x', t: T, classification: 'inferred' }, T).text.split('\n');
  assert.equal(sparse[3], 'Area: unavailable');
  assert.equal(sparse[4], 'Magnetic polarity: Unavailable · Usable coverage: Unavailable');
  assert.equal(sparse[5], 'Radial flux imbalance: Unavailable · HMI observation: time unavailable');
});
