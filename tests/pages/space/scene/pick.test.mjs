// The pick alone: the nearest of bodies, meshes, the layers' answers and the
// wind's box at a canvas point; a star only when nothing else is hit; a
// layer that throws or a hidden mesh counts for nothing.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../ui/vendor/three.module.js';
import { createPicker } from '../../../../ui/space/scene/pick.js';

// A 200 × 100 canvas looking down -z from z = 20 at the origin.
const canvas = { getBoundingClientRect: () => ({ left: 0, top: 0, width: 200, height: 100 }) };
function camera() {
  const c = new THREE.PerspectiveCamera(40, 2, 0.1, 1000);
  c.position.set(0, 0, 20);
  c.lookAt(0, 0, 0);
  return c;
}
const at = (x, y, z) => ({ x, y, z });
const centre = [100, 50];
const layer = (answer) => ({ pick: () => answer });

function picker(options = {}) {
  return createPicker({
    canvas,
    camera: camera(),
    records: () => options.records ?? {},
    objects: options.objects ?? [],
    eruptions: options.eruptions ?? null,
    holes: options.holes ?? null,
    cmes: options.cmes ?? null,
    stars: options.stars ?? null,
    physical: () => options.physical === true,
    layers: { wind: false, north: true, south: true, ...options.layers },
  });
}

test('the nearest hit wins, whatever kind it is', () => {
  const sun = { position: at(0, 0, -5), radius: 2 };
  const moon = { position: at(0, 0, 5), radius: 0.5 };
  const cases = [
    ['two bodies on the ray: the nearer', { records: { sun, moon } }, 'moon'],
    ['a body beside the ray is missed', { records: { sun, moon: { position: at(6, 0, 5), radius: 0.5 } } }, 'sun'],
    ['a body with no position is skipped', { records: { sun, moon: { position: at(NaN, 0, 0), radius: 1 } } }, 'sun'],
    ['a hole nearer than the Sun', { records: { sun }, holes: layer({ id: 'H1', distance: 1 }) }, 'hole:H1'],
    ['a CME cloud by its record', { records: { sun }, cmes: layer({ record: { id: 'C7' }, distance: 2 }) }, 'cme:C7'],
    ['an eruption by its event', { records: { sun }, eruptions: layer({ event: { id: 'cme:E1' }, distance: 3 }) }, 'cme:E1'],
    ['a layer answer farther than the Sun loses', { records: { sun }, holes: layer({ id: 'H1', distance: 500 }) }, 'sun'],
    ['a throwing layer counts for nothing', { records: { sun }, holes: { pick: () => { throw new Error('broken'); } } }, 'sun'],
    ['the wind box when shown', { layers: { wind: true } }, 'wind'],
    ['the wind box not when hidden', { layers: { wind: false } }, null],
  ];
  for (const [name, options, expected] of cases) assert.equal(picker(options)(...centre)?.id ?? null, expected, name);
});

test('meshes count by name and only when visible in the scene', () => {
  const mesh = () => new THREE.Mesh(new THREE.SphereGeometry(1), new THREE.MeshBasicMaterial());
  const field = mesh();
  field.name = 'magnetic-field';
  field.updateMatrixWorld();
  const pause = mesh();
  pause.userData.solarObject = 'magnetopause';
  pause.position.set(0, 0, 4);
  const parent = new THREE.Group();
  parent.add(pause);
  parent.updateMatrixWorld(true);
  assert.equal(picker({ objects: [field, pause] })(...centre)?.id, 'magnetopause', 'the nearer mesh');
  parent.visible = false;
  assert.equal(picker({ objects: [field, pause] })(...centre)?.id, 'field', 'a hidden parent hides the mesh');
  // The field lines drawn in front of the Earth's disc, the boundary and the
  // wind around it: a click on the disc picks the Earth; beside it, the field.
  const earth = { position: at(0, 0, -5), radius: 2 };
  for (const [name, options] of [['the field', { objects: [field] }], ['the boundary', { objects: [pause] }], ['the wind', { layers: { wind: true } }]]) {
    parent.visible = true;
    assert.equal(picker({ ...options, records: { earth } })(...centre)?.id, 'earth', `${name} in front of the disc`);
  }
  assert.equal(picker({ objects: [field], records: { earth: { ...earth, position: at(8, 0, -5) } } })(...centre)?.id, 'field', 'the field beside the disc');
  const other = mesh();
  other.name = 'something-else';
  assert.equal(picker({ objects: [other] })(...centre), null, 'an unnamed kind is no object');
});

test('the aurora caps follow the shown layers; a star only when nothing else is hit', () => {
  // The Earth turned so that its north pole faces the camera, then its south pole.
  const turned = (to) => new THREE.Quaternion().setFromUnitVectors(new THREE.Vector3(0, 1, 0), new THREE.Vector3(0, 0, to));
  const earth = { position: at(0, 0, -20), radius: 10, quaternion: turned(1) };
  const south = { ...earth, quaternion: turned(-1) };
  assert.equal(picker({ records: { earth }, layers: { north: true, south: false } })(...centre)?.id, 'aurora');
  assert.equal(picker({ records: { earth }, layers: { north: false, south: true } })(...centre)?.id, 'earth', 'the north cap hidden');
  assert.equal(picker({ records: { earth: south }, layers: { north: false, south: true } })(...centre)?.id, 'aurora');
  assert.equal(picker({ records: { earth: { ...earth, quaternion: null } } })(...centre)?.id, 'earth', 'the equator faces the camera');
  const star = layer({ title: 'Sirius', text: 'HIP 32349' });
  assert.deepEqual(picker({ stars: star })(...centre), { id: 'star:Sirius', info: { title: 'Sirius', text: 'HIP 32349' } });
  assert.equal(picker({ stars: star, records: { earth } })(...centre)?.id, 'aurora');
  assert.equal(picker({ stars: layer({ title: 'Sirius' }) })(...centre), null, 'a star without text is no answer');
  assert.equal(createPicker({ canvas: { getBoundingClientRect: () => ({ width: 0, height: 0 }) }, camera: camera(), records: () => ({ earth }), layers: {} })(1, 1), null, 'a canvas without size');
});
