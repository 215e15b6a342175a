// The CME cloud layer without a screen: radii, ETA synchronisation, revision
// smoothing and picking, in the educational layout and on a physical frame, and dispose().
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createCmes, MAX_CLOUDS } from '../../../../../ui/space/layers/cmes/clouds.js';
import { educationalCmeRadius, EDUCATIONAL_DISTANCE, EDUCATIONAL_SUN_X } from '../../../../../ui/space/base/layout.js';
import { boundaryScale } from '../../../../../ui/space/data/magnetosphere-response.js';
import { countLeftovers } from '../../../testing/leftovers.mjs';

const T = 1_750_000_000;
const AU_KM = 149597870.7;

// A CME launched a day ago straight at Earth, with a model run giving its arrival.
const cme = (id, change = {}) => ({ id, start: T - 86400, referenceTime: T - 80000, updated: T - 70000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30, ...change });
const run = (ids, arrival) => ({ id: `run-${ids.join('-')}`, completed: T - 60000, arrival, cmeIds: ids });
const snapshot = (cmes, models = [], extra = {}) => ({
  illustrativeCmes: true,
  feeds: { cme: { data: cmes, checked: T, error: null }, models: { data: models, checked: T, error: null }, ...extra },
});
const group = () => new THREE.Group();
const NOSE = 10 * boundaryScale(10, false);
const CONTACT = EDUCATIONAL_DISTANCE - NOSE;

test('an Earth-directed cloud meets the magnetopause nose at its arrival', () => {
  const arrival = T + 3600;
  const layer = createCmes(group());
  const snap = snapshot([cme('E')], [run(['E'], arrival)]);
  layer.update(snap, arrival, true, null);
  const [record] = layer.records;
  assert.equal(record.id, 'cme:E');
  assert.equal(record.etaSynchronized, true);
  assert.ok(Math.abs(record.radius - CONTACT) < 1e-9, `${record.radius} vs ${CONTACT}`);
  assert.ok(Math.abs(record.contactRadius - CONTACT) < 1e-12);
  assert.equal(record.boundaryEstimated, true, 'no wind data: the nose is assumed at 10 Earth radii');
  assert.ok(record.contactPosition.distanceTo(new THREE.Vector3(EDUCATIONAL_SUN_X + CONTACT, 0, 0)) < 1e-9);
  // Before the arrival it is short of the nose, after it beyond.
  layer.update(snap, arrival - 600, true, null);
  assert.ok(layer.records[0].radius < CONTACT);
  layer.update(snap, arrival + 600, true, null);
  assert.ok(layer.records[0].radius > CONTACT);
});

test('a cone that misses Earth keeps its catalogue-speed radius despite an arrival', () => {
  const arrival = T + 3600;
  const layer = createCmes(group());
  layer.update(snapshot([cme('M', { longitude: 70, halfAngle: 20 })], [run(['M'], arrival)]), T, true, null);
  const [record] = layer.records;
  assert.equal(record.status.earthDirected, true);
  assert.equal(record.etaSynchronized, false);
  const au = 0.1 + (80000 * 800) / AU_KM;
  assert.ok(Math.abs(record.radius - educationalCmeRadius(au)) < 1e-9);
  assert.ok(Math.abs(record.au - au) < 1e-12);
});

test('a revised arrival moves the cloud over the following seconds instead of jumping', () => {
  const layer = createCmes(group());
  const first = snapshot([cme('R')], [run(['R'], T + 7200)]);
  layer.update(first, T, true, null);
  const before = layer.records[0].radius;
  const revised = snapshot([cme('R')], [run(['R'], T + 3600)]);
  layer.update(revised, T + 0.1, true, null);
  const during = layer.records[0].radius;
  const fresh = createCmes(group());
  fresh.update(revised, T + 8.1, true, null);
  const target = fresh.records[0].radius;
  assert.ok(Math.abs(during - before) < Math.abs(target - before) * 0.01, `${before} ${during} ${target}`);
  layer.update(revised, T + 4.1, true, null);
  const half = layer.records[0].radius;
  assert.ok(half > during && half < target);
  layer.update(revised, T + 8.1, true, null);
  assert.ok(Math.abs(layer.records[0].radius - target) < 1e-12);
  // A jump of more than 120 s of data time snaps to the new state.
  const jumpy = createCmes(group());
  jumpy.update(first, T - 200, true, null);
  jumpy.update(revised, T, true, null);
  const direct = createCmes(group());
  direct.update(revised, T, true, null);
  assert.equal(jumpy.records[0].radius, direct.records[0].radius);
});

test('clouds need the caller, a usable catalogue and an illustration; at most 512', () => {
  const layer = createCmes(group());
  const snap = snapshot([cme('A'), cme('B', { referenceTime: T + 10 }), { id: 'C' }, cme('A')]);
  layer.update(snap, T, true, null);
  assert.deepEqual(layer.records.map((r) => r.id), ['cme:A']);
  const records = layer.records;
  layer.update(snap, T + 1, false, null);
  assert.equal(layer.records.length, 0);
  assert.equal(layer.records, records, 'the same array, emptied, for holders of it');
  layer.update({ ...snap, feeds: { ...snap.feeds, cme: { ...snap.feeds.cme, checked: T - 90000 } } }, T + 2, true, null);
  assert.equal(layer.records.length, 0, 'expired catalogue');
  const many = Array.from({ length: 600 }, (_, i) => cme(`N${i}`, { longitude: (i % 180) - 90 }));
  const busy = snapshot(many);
  layer.update(busy, T + 3, true, null);
  assert.equal(layer.records.length, MAX_CLOUDS);
  // Unchanged inputs within 1/60 s are not recomputed; a new snapshot is.
  const kept = layer.records[0];
  layer.update(busy, T + 3.001, true, null);
  assert.equal(layer.records[0], kept);
  layer.update(busy, T + 3.02, true, null);
  assert.notEqual(layer.records[0], kept);
});

test('on a physical frame the cloud follows the frame direction and AU scale', () => {
  const au = AU_KM / 6371.0084;
  const origin = [1000, 0, 0];
  const earth = [1000 + au, 0, 0];
  const frame = { origin, earth, earthRadius: 1, au, direction: () => [1, 0, 0] };
  const arrival = T + 3600;
  const layer = createCmes(group());
  layer.update(snapshot([cme('P')], [run(['P'], arrival)]), arrival, true, frame);
  const [record] = layer.records;
  assert.ok(Math.abs(record.radius - (au - 10)) < 1e-6, String(record.radius));
  assert.ok(record.direction.distanceTo(new THREE.Vector3(1, 0, 0)) < 1e-12);
  // A frame direction of zero length draws nothing.
  layer.update(snapshot([cme('P')]), T, true, { ...frame, direction: () => [0, 0, 0] });
  assert.equal(layer.records.length, 0);
});

test('pick finds the nearest cloud whose cone holds the hit', () => {
  const layer = createCmes(group());
  layer.update(snapshot([cme('A'), cme('B', { longitude: 90, halfAngle: 10 })]), T, true, null);
  const [a] = layer.records;
  const ray = new THREE.Ray(new THREE.Vector3(EDUCATIONAL_SUN_X + a.radius, 0, 20), new THREE.Vector3(0, 0, -1));
  const hit = layer.pick(ray);
  assert.equal(hit.record.id, 'cme:A');
  assert.equal(hit.id, 'cme:A', 'the information box reads the id');
  assert.ok(Math.abs(hit.distance - 20) < 1e-6);
  assert.equal(layer.pick(new THREE.Ray(new THREE.Vector3(EDUCATIONAL_SUN_X - a.radius, 0, 20), new THREE.Vector3(0, 0, -1))), null, 'behind the Sun: outside both cones');
  assert.equal(layer.pick({}), null);
});

test('the shared vector and ray helpers take only finite own values', async () => {
  const { toVector, rayParts, sphereCrossings } = await import('../../../../../ui/space/layers/cmes/geometry.js');
  assert.deepEqual(toVector([1, 2, 3]).toArray(), [1, 2, 3]);
  assert.deepEqual(toVector({ x: 1, y: 2, z: 3 }).toArray(), [1, 2, 3]);
  assert.deepEqual(toVector(new THREE.Vector3(4, 5, 6)).toArray(), [4, 5, 6]);
  for (const bad of [[1, 2], [1, NaN, 3], { x: 1, y: 2 }, Object.create({ x: 1, y: 2, z: 3 }), null, 'xyz']) assert.equal(toVector(bad), null);
  const raycaster = new THREE.Raycaster(new THREE.Vector3(0, 0, 10), new THREE.Vector3(0, 0, -1));
  const line = rayParts(raycaster);
  assert.deepEqual(line.along.toArray(), [0, 0, -1]);
  assert.deepEqual(rayParts(new THREE.Ray(new THREE.Vector3(), new THREE.Vector3(0, 2, 0))).along.toArray(), [0, 1, 0]);
  assert.equal(rayParts(new THREE.Ray(new THREE.Vector3(), new THREE.Vector3(0, 0, 0))), null);
  assert.deepEqual(sphereCrossings(line, new THREE.Vector3(0, 0, 0), 2), [8, 12]);
  assert.equal(sphereCrossings(line, new THREE.Vector3(3, 0, 0), 2), null);
});

test('dispose() removes the session listener, and a later clear no longer reaches the layer', () => {
  // The listener goes on the page's window, which node has not.
  const had = 'window' in globalThis;
  globalThis.window ??= new EventTarget();
  const left = countLeftovers({ window }, [window]);
  left.start();
  try {
    const layer = createCmes(group());
    assert.deepEqual(left.report().listeners, ['window cv-pulse-session-cleared']);
    const snap = { illustrativeCmes: true, feeds: { cme: { data: [{ id: 'A', start: T - 86400, referenceTime: T - 80000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30 }], checked: T, error: null } } };
    layer.update(snap, T, true, null);
    assert.equal(layer.records.length, 1);
    layer.dispose();
    assert.deepEqual(left.report().listeners, []);
    window.dispatchEvent(new Event('cv-pulse-session-cleared'));
    assert.equal(layer.records.length, 1);
  } finally {
    left.stop();
    if (!had) delete globalThis.window;
  }
});
