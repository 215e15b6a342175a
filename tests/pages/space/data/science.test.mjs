// The science core: ephemeris range, pressure and boundary, JPL interpolation
// and its page cache, observation geometry and the magnetosphere response.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  bodies, extraBodies, ephemeris, protonPressure, shue98, provenance, renderVector, EARTH_KM, bodyFixedBasis, cmeLaunchDirection, norm, sub,
} from '../../../../ui/space/data/science.js';
import { interpolateEphemeris, createEphemerisCache } from '../../../../ui/space/data/ephemeris.js';
import { imageGeometry, solarImageBasis } from '../../../../ui/space/data/image-geometry.js';
import { magnetosphereResponse, boundaryScale, easeBoundary } from '../../../../ui/space/data/magnetosphere-response.js';

const unix = (text) => Date.parse(text) / 1000;
const close = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} vs ${b}`);
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

test('the ephemeris covers 1700 to 2200 UTC', () => {
  for (const text of ['1700-01-01T00:00:00Z', '2200-12-31T23:59:00Z']) {
    const result = ephemeris(unix(text));
    assert.deepEqual(Object.keys(result.positions), bodies.map(({ id }) => id), text);
    assert.equal(result.frame, 'Heliocentric EQJ (J2000)');
  }
  assert.throws(() => ephemeris(unix('1699-12-31T23:59:00Z')), { message: 'Ephemeris date outside supported 1700–2200 range' });
  assert.throws(() => ephemeris(unix('2201-01-01T00:00:00Z')), { message: 'Ephemeris date outside supported 1700–2200 range' });
  assert.throws(() => ephemeris(NaN), { message: 'Invalid UTC time' });
  assert.throws(() => ephemeris(1e15), { message: 'Ephemeris date outside supported 1700–2200 range' });
});

test('apparent positions: light leaves earlier, the observer is not moved', () => {
  const t = unix('2024-01-01T00:00:00Z');
  const seen = ephemeris(t, { apparent: true, observer: 'mars' });
  assert.equal(seen.emitted.mars, t);
  assert.deepEqual(seen.positions.mars, ephemeris(t).positions.mars);
  const lightSeconds = norm(sub(seen.positions.saturn, seen.positions.mars)) / 299792.458;
  close(t - seen.emitted.saturn, lightSeconds, 1, 'light time to Saturn');
  assert.throws(() => ephemeris(t, { apparent: true, observer: 'ceres' }), { message: 'Unsupported observer' });
  assert.throws(() => ephemeris(t, { apparent: true, observer: 'constructor' }), { message: 'Unsupported observer' });
});

test('scene vectors and body frames', () => {
  assert.deepEqual(renderVector([EARTH_KM, 2 * EARTH_KM, 3 * EARTH_KM], [0, 0, 0]), [1, 3, -2]);
  const t = unix('2024-03-20T03:06:00Z');
  for (const id of ['earth', 'mars', 'sun', 'moon']) {
    const [prime, pole, third] = bodyFixedBasis(id, t);
    for (const [a, b] of [[prime, pole], [pole, third], [prime, third]]) close(dot(a, b), 0, 1e-12, `${id} orthogonal`);
    for (const v of [prime, pole, third]) close(norm(v), 1, 1e-12, `${id} unit`);
  }
  const earthPole = bodyFixedBasis('earth', t)[1];
  close(earthPole[1], 1, 1e-4, 'Earth\'s pole near EQJ +z, scene +y');
  const towardEarth = cmeLaunchDirection({ referenceTime: t, latitude: 0, longitude: 0 });
  const earth = ephemeris(t).positions.earth;
  const earthScene = renderVector(earth, [0, 0, 0]);
  close(Math.acos(dot(towardEarth, earthScene) / norm(earthScene)) * 180 / Math.PI, 0, 7.3, 'longitude 0 faces Earth within the B0 angle');
});

test('protonPressure and shue98 keep to their ranges', () => {
  close(protonPressure(5, 400), 1.338097539, 1e-9, 'pressure');
  for (const [n, v] of [[0, 400], [1001, 400], [5, 0], [5, 5001], [NaN, 400], ['5', 400]]) assert.equal(protonPressure(n, v), null, `${n}, ${v}`);
  assert.ok(protonPressure(1000, 5000) > 0);
  const boundary = shue98(0, 2, 0);
  close(boundary.r0, 10.25, 0.01, 'r0');
  assert.equal(boundary.radius, boundary.r0);
  assert.equal(boundary.model, 'Shue et al. (1998)');
  for (const args of [[0, 0.09, 0], [0, 100.1, 0], [101, 2, 0], [0, 2, 151 * Math.PI / 180], [0, 2, -0.1]]) assert.equal(shue98(...args), null, String(args));
  assert.ok(shue98(0, 2, 150 * Math.PI / 180).radius > boundary.r0);
});

const sample = (t, x) => ({ t, p: [x, 2 * x, 3 * x], v: [1, 2, 3] });

test('Hermite interpolation inside the samples only', () => {
  const data = { samples: [sample(0, 0), sample(3600, 3600), sample(7200, 7200)] };
  assert.deepEqual(interpolateEphemeris(data, 3600), [3600, 7200, 10800], 'at a sample');
  const mid = interpolateEphemeris(data, 1800);
  assert.ok(Math.abs(mid[0] - 1800) < 1e-9, 'a straight line stays straight');
  assert.equal(interpolateEphemeris(data, 7201), null, 'one second after the last');
  assert.equal(interpolateEphemeris(data, -1), null);
  assert.equal(interpolateEphemeris({ samples: [sample(0, 0), sample(3602, 1)] }, 100), null, '3,602 s gap');
  assert.ok(interpolateEphemeris({ samples: [sample(0, 0), sample(3601, 1)] }, 100));
  assert.equal(interpolateEphemeris({ samples: [sample(0, 0), { t: 3600, p: [1, 2], v: [1, 2, 3] }] }, 100), null);
  assert.equal(interpolateEphemeris({ samples: [sample(0, 0)] }, 0), null);
  assert.equal(interpolateEphemeris({ samples: [sample(0, 0), sample(3600, 1)] }, NaN), null);
});

const DAY = 86400;
const reply = (body, day) => ({ body, day, samples: [sample(day * DAY, 1), sample(day * DAY + 3600, 2)] });

test('the page cache: keyed by body and day, 32 entries, first in first out', async () => {
  const calls = [];
  const cache = createEphemerisCache(async (command, args) => {
    calls.push([command, args]);
    return reply(args.body, args.day);
  });
  const ids = extraBodies.map(({ id }) => id);
  for (let i = 0; i < 33; i += 1) await cache.load(ids[i % ids.length], (100 + Math.floor(i / ids.length)) * DAY + 10);
  assert.equal(calls.length, 33);
  assert.deepEqual(calls[0], ['solar_ephemeris', { body: 'ceres', day: 100 }]);
  assert.equal(cache.get('ceres', 100 * DAY + 5), undefined, 'the first loaded was dropped');
  assert.ok(cache.get('vesta', 100 * DAY + 5));
  await cache.load('vesta', 100 * DAY + 20);
  assert.equal(calls.length, 33, 'a stored day is answered at once');
});

test('the page cache\'s sentences', async () => {
  await assert.rejects(createEphemerisCache(async () => ({})).load('jupiter', 0), { message: 'Unsupported ephemeris request' });
  await assert.rejects(createEphemerisCache(async () => ({})).load('titan', NaN), { message: 'Unsupported ephemeris request' });
  await assert.rejects(createEphemerisCache(null).load('titan', 10), { message: 'JPL data requires the signed-in Desktop application' });
  await assert.rejects(createEphemerisCache(async () => reply('io', 0)).load('titan', 10), { message: 'Position unavailable: missing or invalid JPL samples' });
  await assert.rejects(createEphemerisCache(async () => reply('titan', 1)).load('titan', 10), { message: 'Position unavailable: missing or invalid JPL samples' });
  await assert.rejects(createEphemerisCache(async () => reply('titan', 0)).load('titan', 7200), { message: 'Position unavailable: missing or invalid JPL samples' });
  await assert.rejects(createEphemerisCache(async () => { throw new Error('Ephemeris download failed'); }).load('titan', 10), { message: 'Ephemeris download failed' });

  let release;
  const cache = createEphemerisCache((command, args) => new Promise((resolve) => { release = () => resolve(reply(args.body, args.day)); }));
  const first = cache.load('titan', 10);
  await assert.rejects(cache.load('io', 10), { message: 'JPL download in progress. Try again shortly.' });
  cache.clear();
  release();
  await assert.rejects(first, { message: 'Session changed while loading position' });
  assert.equal(cache.get('titan', 10), undefined);
  const again = cache.load('titan', 10);
  release();
  assert.equal((await again).body, 'titan', 'the running flag was reset');
});

test('imageGeometry accepts only an unrotated, centred, plausible observation', () => {
  const good = { scale: 0.504, rsun: 1900, dsun: 1.496e11, rotation: 0, offsetX: 0, offsetY: 0 };
  const geometry = imageGeometry(good);
  close(geometry.radius, 0.504 * 1900 / 2.4 / 1024, 1e-15, 'radius');
  close(geometry.distance, 1.496e11 / 1000 / 695700, 1e-9, 'distance');
  const { dsun, ...withoutDsun } = good;
  void dsun;
  for (const [name, meta] of [['rotation 0.0001', { ...good, rotation: 0.0001 }], ['no dsun', withoutDsun], ['offsetX', { ...good, offsetX: 1 }],
    ['scale 2.01', { ...good, scale: 2.01 }], ['rsun 999', { ...good, rsun: 999 }], ['rotation missing', { ...good, rotation: undefined }], ['null', null]]) {
    assert.equal(imageGeometry(meta), null, name);
  }
  const basis = solarImageBasis(unix('2024-04-08T18:00:00Z'));
  for (const v of [basis.front, basis.north, basis.right]) close(norm(v), 1, 1e-9, 'unit');
  close(dot(basis.front, basis.north), 0, 1e-12, 'front ⟂ north');
});

const T = 1_750_000_000;
const feedsAt = (windT, magT, bz = -5) => ({
  feeds: {
    wind: { data: [{ t: windT, speed: 400, density: 5 }] },
    mag: { data: [{ t: magT, bz }] },
  },
});

test('magnetosphereResponse: fresh, aligned samples within the model', () => {
  const ok = magnetosphereResponse(feedsAt(T - 10, T - 130), T);
  assert.equal(ok.valid, true);
  assert.equal(ok.time, T - 130, 'the oldest sample');
  close(ok.pressure, 1.338097539, 1e-9, 'pressure');
  assert.equal(ok.r0, shue98(-5, ok.pressure, 0).r0);
  assert.deepEqual([ok.classification, ok.attribution, ok.reconnection, ok.archive], ['MODELLED', null, null, false]);
  assert.deepEqual(magnetosphereResponse(feedsAt(T - 10, T - 131), T), { valid: false, reason: 'Wind and magnetic samples are not time aligned.' });
  assert.deepEqual(magnetosphereResponse(feedsAt(T - 10, T - 601), T), { valid: false, reason: 'Fresh, coherent wind and GSM Bz measurements are required.' });
  assert.deepEqual(magnetosphereResponse(feedsAt(T - 10, T - 10, 150), T), { valid: false, reason: 'Inputs are outside the supported empirical-model range.' });
  assert.equal(magnetosphereResponse({ ...feedsAt(T, T), archive: 'May 2024' }, T).archive, true);
});

test('boundaryScale and easing', () => {
  assert.equal(boundaryScale(10, false), 0.22);
  close(boundaryScale(4, false), 0.28, 1e-15, 'r0 4');
  assert.equal(boundaryScale(4, true), 1);
  const target = { r0: 8, alpha: 0.6 };
  assert.deepEqual(easeBoundary(null, target, 0.016, false), target);
  assert.deepEqual(easeBoundary({ r0: 10, alpha: 0.5 }, target, 0.016, true), target);
  const step = easeBoundary({ r0: 10, alpha: 0.5 }, target, 5, false);
  close(step.r0, 10 - 2 * (1 - Math.exp(-0.4)), 1e-12, 'dt clamped to 0.1 s');
  assert.deepEqual(easeBoundary({ r0: 10, alpha: 0.5 }, target, -1, false), { r0: 10, alpha: 0.5 });
});

test('provenance: sample time, classification and the feed\'s own marks', () => {
  const feed = { data: [{ t: 10 }, { t: 20 }, { t: 'x' }, { t: 40 }], checked: 50, error: null };
  assert.deepEqual(provenance(feed, 'mag', 30), {
    source: 'mag', classification: 'OBSERVED', sampleTime: 20, retrieved: 50, error: null,
    uncertainty: 'Not supplied by this feed; no numerical confidence inferred.',
  });
  assert.equal(provenance({ data: { t: 5 } }, 'aurora', 0).sampleTime, 5);
  for (const [key, want] of [['aurora', 'FORECAST'], ['forecast', 'FORECAST'], ['enlil', 'MODELLED'], ['models', 'MODELLED'], ['cme', 'DERIVED'], ['kp3h', 'DERIVED'], ['xray', 'OBSERVED']]) {
    assert.equal(provenance({ data: [] }, key, 0).classification, want, key);
  }
  assert.equal(provenance({ data: [], classification: 'OBSERVED hourly mean' }, 'kp', 0).classification, 'OBSERVED hourly mean');
  assert.deepEqual([provenance(undefined, 'kp', 0).retrieved, provenance(undefined, 'kp', 0).sampleTime], [null, null]);
});
