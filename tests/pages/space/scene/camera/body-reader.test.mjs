// The bodies as the space camera reads them: what counts as a body, the
// direction between two, and the spheres it is pushed out of.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createBodyReader, readVector } from '../../../../../ui/space/scene/camera/body-reader.js';

const scratch = () => ({ a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3() });

test('a body needs an own record with a finite position and a positive radius', () => {
  const inherited = Object.create({ ghost: { position: [0, 0, 0], radius: 1 } });
  const records = Object.assign(inherited, {
    sun: { position: [1, 2, 3], radius: '2' },
    earth: { position: new THREE.Vector3(4, 5, 6), radius: 1, quaternion: { w: 1 } },
    flat: { position: [0, 0, 0], radius: 0 },
    lost: { position: [NaN, 0, 0], radius: 1 },
    short: { position: [1, 2], radius: 1 },
    text: 'sun',
    none: null,
  });
  const reader = createBodyReader(records, scratch());
  const out = new THREE.Vector3();
  assert.deepEqual(reader.body('sun', out), { radius: 2, quaternion: undefined });
  assert.deepEqual(out.toArray(), [1, 2, 3]);
  assert.deepEqual(reader.body('earth', out), { radius: 1, quaternion: { w: 1 } });
  for (const name of ['ghost', 'flat', 'lost', 'short', 'text', 'none', 'missing', 7]) assert.equal(reader.body(name, out), null, String(name));
  assert.equal(reader.radiusOf('sun'), 2);
  assert.equal(reader.radiusOf('flat'), null);
  assert.deepEqual(readVector({ x: '1', y: 2, z: 3 }, out).toArray(), [1, 2, 3]);
  assert.ok(Number.isNaN(readVector('1,2,3', out).x));
});

test('the records may come from a function, which may throw or give nothing', () => {
  let records = { moon: { position: [0, 0, 9], radius: 0.27 } };
  const reader = createBodyReader(() => records, scratch());
  assert.equal(reader.radiusOf('moon'), 0.27);
  records = null;
  assert.deepEqual(reader.records(), {});
  const throwing = createBodyReader(() => {
    throw new Error('not yet');
  }, scratch());
  assert.deepEqual(throwing.records(), {});
  assert.equal(throwing.body('moon', new THREE.Vector3()), null);
});

test('toward: the unit vector between two bodies, +x or -x when one is missing, +x when they coincide', () => {
  const reader = createBodyReader({ sun: { position: [-10, 0, 0], radius: 1 }, earth: { position: [0, 0, 10], radius: 1 }, twin: { position: [0, 0, 10], radius: 1 } }, scratch());
  const out = new THREE.Vector3();
  const s = Math.SQRT1_2;
  assert.ok(reader.toward('earth', 'sun', out).distanceTo(new THREE.Vector3(-s, 0, -s)) < 1e-12);
  assert.deepEqual(reader.toward('sun', 'pluto', out).toArray(), [1, 0, 0]);
  assert.deepEqual(reader.toward('pluto', 'sun', out).toArray(), [-1, 0, 0]);
  assert.deepEqual(reader.toward('earth', 'twin', out).toArray(), [1, 0, 0]);
});

test('spheres: every valid body, the same vectors from frame to frame', () => {
  const records = { sun: { position: [1, 0, 0], radius: 2 }, lost: { position: [NaN, 0, 0], radius: 1 }, earth: { position: [5, 0, 0], radius: 1 } };
  const reader = createBodyReader(records, scratch());
  const first = reader.spheres();
  assert.deepEqual(first.map((s) => [s.position.x, s.radius]), [[1, 2], [5, 1]]);
  const position = first[0].position;
  records.sun.position = [3, 0, 0];
  const second = reader.spheres();
  assert.equal(second[0].position, position);
  assert.equal(second[0].position.x, 3);
  delete records.sun;
  assert.equal(reader.spheres().length, 1);
});
