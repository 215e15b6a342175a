// The true-scale scene's pure rules: label placement, the observation's
// projection onto the Sun, the archived-observation checks and texts, and the
// cached turn of the sky into the educational frame.
import test from 'node:test';
import assert from 'node:assert/strict';
import { occludes, placeLabels } from '../../../../ui/space/sky/body-labels.js';
import { badgeTime, observationPoint, projectable } from '../../../../ui/space/sky/observed-sun.js';
import { acceptObservation, observationTexts } from '../../../../ui/space/panels/solar-archive.js';
import { educationalSkyQuaternion } from '../../../../ui/space/base/sky-frame.js';

const W = 1200;
const H = 800;
const label = (id, x, y, extra = {}) => ({ id, x, y, inView: true, occluded: false, distance: 100, radius: 1, ...extra });
const shown = (items) => [...placeLabels(items, W, H)].sort();

test('labels: an earlier label 99 px across and 21 px down hides the next; 100 px or 22 px apart do not', () => {
  assert.deepEqual(shown([label('a', 500, 400), label('b', 599, 421)]), ['a']);
  assert.deepEqual(shown([label('a', 500, 400), label('b', 600, 421)]), ['a', 'b']);
  assert.deepEqual(shown([label('a', 500, 400), label('b', 599, 422)]), ['a', 'b']);
  // Only a shown label takes room: a hidden first one leaves it free.
  assert.deepEqual(shown([label('a', 500, 400, { occluded: true }), label('b', 520, 405)]), ['b']);
});

test('labels: the four screen margins', () => {
  const cases = [
    [9, 400, false], [10, 400, true],
    [W - 80, 400, true], [W - 79, 400, false],
    [600, 89, false], [600, 90, true],
    [600, H - 40, true], [600, H - 39, false],
  ];
  for (const [x, y, visible] of cases) assert.equal(placeLabels([label('a', x, y)], W, H).has('a'), visible, `${x}, ${y}`);
});

test('labels: a camera nearer than 6 radii, a body out of view or behind another hides its label', () => {
  assert.equal(placeLabels([label('a', 600, 400, { distance: 5.99, radius: 1 })], W, H).size, 0);
  assert.equal(placeLabels([label('a', 600, 400, { distance: 6, radius: 1 })], W, H).size, 1);
  assert.equal(placeLabels([label('a', 600, 400, { distance: 600, radius: 109 })], W, H).size, 0);
  assert.equal(placeLabels([label('a', 600, 400, { inView: false })], W, H).size, 0);
  const eye = { x: 0, y: 0, z: 0 };
  assert.equal(occludes(eye, { x: 0, y: 0, z: -100 }, { x: 0, y: 0.5, z: -50 }, 1), true, 'a sphere on the line of sight');
  assert.equal(occludes(eye, { x: 0, y: 0, z: -100 }, { x: 0, y: 2, z: -50 }, 1), false, 'beside it');
  assert.equal(occludes(eye, { x: 0, y: 0, z: -100 }, { x: 0, y: 0, z: -150 }, 10), false, 'behind the body');
  assert.equal(occludes(eye, { x: 0, y: 0, z: -100 }, { x: 0, y: 0, z: 50 }, 10), false, 'behind the camera');
});

test('projection: points with z below 0.15 are not drawn; the opacity rises from 0.15 to 0.25', () => {
  const frame = { front: [0, 0, 1], north: [0, 1, 0], right: [1, 0, 0] };
  const at = (z) => [Math.sqrt(1 - z * z), 0, z];
  assert.equal(observationPoint(at(0.1499), frame), null);
  assert.equal(observationPoint(at(-0.5), frame), null);
  assert.equal(observationPoint(at(0.15), frame).alpha, 0);
  assert.equal(observationPoint(at(0.25), frame).alpha, 1);
  assert.equal(observationPoint(at(0.9), frame).alpha, 1);
  const mid = observationPoint(at(0.2), frame).alpha;
  assert.ok(Math.abs(mid - 0.5) < 1e-9, String(mid));
  // The disk centre maps to the image centre; north up, west (right) to the right.
  assert.deepEqual(observationPoint([0, 0, 1], frame, 0.39, 215), { u: 0.5, v: 0.5, alpha: 1 });
  const north = observationPoint([0, 0.6, 0.8], frame, 0.39, 215);
  const p = Math.sqrt(215 * 215 - 1) / (215 - 0.8);
  assert.ok(Math.abs(north.v - (0.5 + 0.39 * p * 0.6)) < 1e-12 && north.u === 0.5);
  assert.ok(observationPoint([0.6, 0, 0.8], frame).u > 0.5);
});

const TILE = 'data:image/png;base64,iVBORw0KGgo=';
const METADATA = { scale: 0.6, rsun: 1600, dsun: 1.47e11, rotation: 0, offsetX: 0, offsetY: 0 };
const reply = (over = {}) => ({ channel: 'hmi', observed: 1_700_000_000, retrieved: 1_700_000_100, imageId: 42, tiles: [TILE, TILE, TILE, TILE], metadata: METADATA, ...over });

test('archive: a reply is accepted only for its channel, at most 21,600 s before the time and with four PNG tiles', () => {
  const t = 1_700_000_000;
  assert.ok(acceptObservation(reply(), 'hmi', t));
  assert.ok(acceptObservation(reply({ observed: t - 21600 }), 'hmi', t));
  const refused = [
    ['21,601 s old', reply({ observed: t - 21601 })],
    ['after the time', reply({ observed: t + 1 })],
    ['another channel', reply({ channel: 'aia171' })],
    ['observed not a number', reply({ observed: String(t) })],
    ['observed not finite', reply({ observed: Infinity })],
    ['three tiles', reply({ tiles: [TILE, TILE, TILE] })],
    ['a JPEG tile', reply({ tiles: [TILE, TILE, TILE, 'data:image/jpeg;base64,AA=='] })],
    ['tiles not an array', reply({ tiles: { length: 4 } })],
    ['not an object', null],
  ];
  for (const [name, r] of refused) assert.equal(acceptObservation(r, 'hmi', t), null, name);
});

test('archive: a 61-minute delay is marked, 60 minutes is not; the caption names the instrument', () => {
  const t = 1_700_000_000;
  const sixty = observationTexts(reply({ observed: t - 3600 }), t);
  assert.equal(sixty.status, 'OBSERVED · 2023-11-14 21:13 UTC');
  assert.match(sixty.caption, /^NASA SDO via NASA\/ESA Helioviewer · 60 minutes before the selected clock\. Intensity continuum, not a colour photograph\. Solar north is up\. Visible disk only; no far-side reconstruction\. Image ID 42\. Retrieved .+ UTC\.$/);
  const late = observationTexts(reply({ observed: t - 3660 }), t);
  assert.equal(late.status, 'OBSERVED · 2023-11-14 21:12 UTC · Delayed observation');
  assert.match(observationTexts(reply({ channel: 'aia304', observed: t }), t).caption, /0 minutes before the selected clock\. False-colour extreme ultraviolet, not visible light\. /);
});

test('observed Sun: only HMI with accepted geometry is projected; the badge time', () => {
  assert.ok(projectable(reply()));
  assert.equal(projectable(reply({ metadata: { ...METADATA, offsetX: 1 } })), null);
  assert.equal(projectable(reply({ channel: 'aia171' })), null);
  assert.equal(projectable(reply({ tiles: [TILE] })), null);
  assert.equal(badgeTime(1_700_000_000), '2023-11-14 22:13:20 UTC');
});

test('the educational sky quaternion is reused while the time moves by less than 1 s', () => {
  const t = 1_750_000_000;
  const first = educationalSkyQuaternion(t);
  assert.equal(educationalSkyQuaternion(t + 0.999), first);
  assert.equal(educationalSkyQuaternion(t - 0.5), first);
  const moved = educationalSkyQuaternion(t + 1);
  assert.notEqual(moved, first);
  assert.ok(Math.abs(Math.hypot(moved.x, moved.y, moved.z, moved.w) - 1) < 1e-9);
});
