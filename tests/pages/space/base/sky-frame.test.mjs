// Sky directions: proper motion, the educational turn and the Milky Way map's coordinates.
import test from 'node:test';
import assert from 'node:assert/strict';
import { starDirection, skyUV, educationalSkyQuaternion, decimalYear } from '../../../../ui/space/base/sky-frame.js';
import { astronomy } from '../../../../ui/space/base/astronomy.js';

const close = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} vs ${b}`);
const rotate = (q, [x, y, z]) => {
  const ix = q.w * x + q.y * z - q.z * y; const iy = q.w * y + q.z * x - q.x * z;
  const iz = q.w * z + q.x * y - q.y * x; const iw = -q.x * x - q.y * y - q.z * z;
  return [ix * q.w + iw * -q.x + iy * -q.z - iz * -q.y, iy * q.w + iw * -q.y + iz * -q.x - ix * -q.z, iz * q.w + iw * -q.z + ix * -q.y - iy * -q.x];
};

test('decimal years count Julian years from J2000.0', () => {
  assert.equal(decimalYear(Date.UTC(2000, 0, 1, 12) / 1000), 2000);
  close(decimalYear(Date.UTC(2000, 0, 1, 12) / 1000 + 365.25 * 86400 * 8.75), 2008.75, 1e-12, 'year');
});

test('starDirection moves a star by its proper motion', () => {
  const still = [1, 90, 0, 5, 0.5, null, null];
  assert.deepEqual(starDirection(still, 2100).map((c) => Math.round(c * 1e12) / 1e12), [0, 1, 0]);
  // 1,000 mas/yr north for 100 years is 100″ of declination.
  const moving = [2, 90, 0, 5, 0.5, 0, 1000];
  const d = starDirection(moving, 2091.25);
  close(Math.asin(d[2]) * 180 / Math.PI * 3600, 100, 1e-3, 'arcseconds');
  close(Math.hypot(...d), 1, 1e-15, 'unit');
});

test('skyUV: right ascension 0 is the centre column, increasing leftwards', () => {
  assert.deepEqual(skyUV([1, 0, 0]), { u: 0.5, v: 0.5 });
  const ra90 = skyUV({ x: 0, y: 0, z: -1 }); // EQJ +y is scene −z
  close(ra90.u, 0.25, 1e-15, 'RA 90° left of centre');
  close(skyUV([0, 5, 0]).v, 1, 1e-15, 'north pole at the top');
  for (const bad of [[0, 0, 0], [NaN, 0, 0], { x: 1 }]) assert.equal(skyUV(bad), null);
});

test('the educational turn carries the equator\'s pole to Earth\'s drawn pole', () => {
  const t = Date.UTC(2024, 5, 21) / 1000;
  const q = educationalSkyQuaternion(t);
  close(Math.hypot(q.x, q.y, q.z, q.w), 1, 1e-12, 'unit quaternion');
  assert.equal(educationalSkyQuaternion(t + 0.5), q, 'reused within a second');
  assert.notEqual(educationalSkyQuaternion(t + 1), q);
  // Scene +y of the physical sky is EQJ +z, Earth's pole; the frame draws it as earthBasis[1].
  const pole = rotate(q, [0, 1, 0]);
  const drawn = astronomy(new Date(t * 1000)).earthBasis[1];
  const angle = Math.acos(pole[0] * drawn.x + pole[1] * drawn.y + pole[2] * drawn.z) * 180 / Math.PI;
  assert.ok(angle < 0.5, `precession since J2000 only: ${angle}°`);
});
