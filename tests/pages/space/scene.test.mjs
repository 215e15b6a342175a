// The Sun–Earth scene's rules: wind, field colour, flare markers, layers and
// the scene's members, on snapshots built as the dashboard sends them.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../ui/vendor/three.module.js';
import { DEFAULT_LAYERS, WIND_POINTS, createSolarScene, fieldAppearance, readLayers, windBuffer, windUniforms } from '../../../ui/space/scene/scene.js';
import { makeFrame } from '../../../ui/space/base/frame.js';
import { createSolarBodies, flareMarkers, heliographicDirection, xrayActivity } from '../../../ui/space/scene/bodies.js';

const T = 1_750_000_000;
const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
const snapshot = (feeds) => ({ feeds, selectedTime: T, live: true, illustrativeCmes: true });
const wind = (rows, extra = {}) => ({ data: rows, checked: T, ...extra });

test('wind uniforms: speed / 18,000, the density rule, hidden and frozen without a valid speed', () => {
  const cases = [
    ['valid speed and density', [{ t: T - 60, speed: 450, density: 5 }], {}, true, { speed: 0.025, density: 0.35, visible: true }],
    ['dense wind is capped', [{ t: T - 60, speed: 720, density: 40 }], {}, true, { speed: 0.04, density: 1, visible: true }],
    ['no density', [{ t: T - 60, speed: 450 }], {}, true, { speed: 0.025, density: 0.15, visible: true }],
    ['layer off', [{ t: T - 60, speed: 450, density: 5 }], {}, false, { speed: 0.025, density: 0.35, visible: false }],
    ['600 s old', [{ t: T - 600, speed: 450, density: 5 }], {}, true, { speed: 0, density: 0.15, visible: false }],
    ['a feed error', [{ t: T - 60, speed: 450, density: 5 }], { error: 'Native fetch unavailable' }, true, { speed: 0, density: 0.15, visible: false }],
    ['121 s ahead', [{ t: T + 121, speed: 450, density: 5 }], {}, true, { speed: 0, density: 0.15, visible: false }],
    ['speed text', [{ t: T - 60, speed: '450', density: 5 }], {}, true, { speed: 0, density: 0.35, visible: false }],
  ];
  for (const [name, rows, extra, layer, expected] of cases) {
    const u = windUniforms(snapshot({ wind: wind(rows, extra) }), T, layer);
    assert.ok(near(u.speed, expected.speed) && near(u.density, expected.density) && u.visible === expected.visible, `${name}: ${JSON.stringify(u)}`);
  }
  for (const empty of [null, undefined, {}, { feeds: null }, { feeds: { wind: { data: 'x' } } }]) {
    assert.deepEqual(windUniforms(empty, T), { speed: 0, density: 0.15, visible: false });
  }
});

test('the wind buffer: golden-angle disc, phases and seeds as listed', () => {
  const { phase, disc, seed } = windBuffer();
  assert.equal(phase.length, WIND_POINTS);
  assert.equal(disc.length, 2 * WIND_POINTS);
  const i = 1000;
  assert.ok(near(phase[i], i / 1800, 1e-7));
  assert.ok(near(Math.hypot(disc[2 * i], disc[2 * i + 1]), Math.sqrt((i + 0.5) / 1800), 1e-6));
  assert.ok(near(Math.atan2(disc[2 * i + 1], disc[2 * i]), Math.atan2(Math.sin(i * 2.399963), Math.cos(i * 2.399963)), 1e-5));
  assert.ok(near(seed[i], (i * 0.618033) % 1, 1e-6));
  // The density picks a share of the points, spread over the stream.
  const shown = [...seed].filter((s) => s <= 0.35).length;
  assert.ok(Math.abs(shown / WIND_POINTS - 0.35) < 0.01, String(shown));
});

test('field colour and opacity for G0 to G5 and without G', () => {
  const feeds = (g, extra = {}) => ({
    scales: { data: { t: T - 300, g, s: 0, r: 0 } },
    mag: { data: [{ t: T - 30, bt: 10, bz: -8 }] },
    ...extra,
  });
  const colours = [0x6aca99, 0xcbd570, 0xf1be55, 0xee8444, 0xe8464b, 0x9f244e];
  for (let g = 0; g <= 5; g += 1) {
    const look = fieldAppearance(snapshot(feeds(g)), T, 1);
    assert.equal(look.color, colours[g], `G${g}`);
    assert.ok(near(look.opacity, 0.13 + 10 * 0.004 + 8 * 0.005), `G${g} ${look.opacity}`);
  }
  // The field's part is capped at 0.18 and scales with the blend.
  const strong = { scales: { data: { t: T - 300, g: 3 } }, mag: { data: [{ t: T - 30, bt: 60, bz: -40 }] } };
  assert.ok(near(fieldAppearance(snapshot(strong), T, 0.5).opacity, 0.5 * 0.31));
  // Northward Bz adds nothing; a stale field counts as none.
  assert.ok(near(fieldAppearance(snapshot({ scales: strong.scales, mag: { data: [{ t: T - 30, bt: 5, bz: 4 }] } }), T, 1).opacity, 0.15));
  assert.ok(near(fieldAppearance(snapshot({ scales: strong.scales, mag: { data: [{ t: T - 700, bt: 5, bz: -4 }] } }), T, 1).opacity, 0.13));
  for (const [name, scales] of [
    ['no scales', undefined],
    ['stale scales', { data: { t: T - 1800, g: 2 } }],
    ['G 6', { data: { t: T - 300, g: 6 } }],
    ['G 2.5', { data: { t: T - 300, g: 2.5 } }],
    ['G text', { data: { t: T - 300, g: '2' } }],
    ['an error', { data: { t: T - 300, g: 2 }, error: 'NOAA HTTP 500' }],
  ]) {
    const look = fieldAppearance(snapshot({ mag: feeds(0).mag, ...(scales ? { scales } : {}) }), T, 0.5);
    assert.equal(look.color, 0x708b9b, name);
    assert.ok(near(look.opacity, 0.04), name);
  }
});

test('flare markers: strength, the 24-h window, at most four, located or hidden', () => {
  const north = { x: 0, y: 1, z: 0 };
  const flares = (rows, extra = {}) => snapshot({ flare: { data: rows, checked: T - 60, ...extra } });
  const [x15] = flareMarkers(flares([{ t: T - 3600, class: 'X1.5', location: 'N00W00' }]), T, () => north);
  assert.ok(near(x15.strength, (Math.log10(1.5e-4) + 8) / 5));
  assert.ok(near(x15.strength, 0.835, 0.001));
  assert.ok(near(x15.size, 0.025 + x15.strength * 0.1));
  // Disc centre: on the Sun–Earth line, 1.27 solar radii out.
  assert.ok(x15.position.distanceTo(new THREE.Vector3(1.27 * 1.25, 0, 0)) < 1e-9);
  const [a1] = flareMarkers(flares([{ t: T - 10, class: 'A1', location: 'S10E20' }]), T, () => north);
  assert.equal(a1.strength, 0.08);

  const located = (location) => flareMarkers(flares([{ t: T - 10, class: 'M2', location }]), T, () => north)[0].position;
  // N90W90: the north pole, accepted.
  assert.ok(located('N90W90').distanceTo(new THREE.Vector3(0, 1.27 * 1.25, 0)) < 1e-9);
  // W90 on the equator: the right-hand limb as seen from Earth.
  assert.ok(located('N00W90').distanceTo(new THREE.Vector3(0, 0, -1.27 * 1.25)) < 1e-9);
  assert.equal(located('N91W10'), null, 'rejected: the marker stays hidden');
  assert.equal(located(undefined), null);

  const rows = [
    { t: T - 86400, class: 'X9', location: 'N10W10' }, // 24 h old: out
    { t: T + 5, class: 'X9', location: 'N10W10' }, // ahead of the time: out
    { t: T - 100, class: 'Z9', location: 'N10W10' }, // no class: skipped
    { t: T - 100, class: '<img src=x onerror=alert(1)>', location: 'N10W10' },
    { t: T - 200, class: 'C1', location: 'N10W10' },
    { t: T - 300, class: 'C2', location: 'bogus' },
    { t: T - 400, class: 'M1', location: 'S05E05' },
    { t: T - 86399, class: 'B5', location: 'N01W01' },
    { t: T - 500, class: 'X2', location: 'N20W20' },
  ];
  const markers = flareMarkers(flares(rows), T, () => north);
  assert.deepEqual(markers.map((m) => [m.strength, m.position === null]), [[0.4, false], [(Math.log10(2e-6) + 8) / 5, true], [0.6, false], [(Math.log10(5e-7) + 8) / 5, false]]);
  // A stale or failed catalogue shows nothing.
  assert.deepEqual(flareMarkers(flares(rows, { checked: T - 7200 }), T, () => north), []);
  assert.deepEqual(flareMarkers(flares(rows, { error: 'DONKI HTTP 503' }), T, () => north), []);
  assert.deepEqual(flareMarkers(snapshot({ flare: { data: { t: T }, checked: T } }), T, () => north), []);
});

test('solar north tilts the heliographic grid; west stays north × central', () => {
  const tilt = 7.25 * Math.PI / 180;
  const north = { x: Math.sin(tilt), y: Math.cos(tilt), z: 0 };
  const equator = heliographicDirection(north, 0, 0);
  assert.ok(near(equator.dot(new THREE.Vector3(north.x, north.y, north.z)), 0));
  assert.ok(near(equator.length(), 1));
  const pole = heliographicDirection(north, Math.PI / 2, 0.3);
  assert.ok(pole.distanceTo(new THREE.Vector3(north.x, north.y, north.z)) < 1e-12);
  assert.equal(heliographicDirection({ x: 1, y: 0, z: 0 }, 0, 0), null);
});

test('X-ray activity brightens the Sun only for a valid flux', () => {
  const xray = (flux, age = 60) => snapshot({ xray: { data: [{ t: T - age, flux }] } });
  assert.ok(near(xrayActivity(xray(1e-4), T), 0.8));
  assert.ok(near(xrayActivity(xray(1e-8), T), 0));
  assert.equal(xrayActivity(xray(1e-2), T), 1);
  assert.equal(xrayActivity(xray(1e-9), T), 0);
  assert.equal(xrayActivity(xray(1e-4, 900), T), 0);
  assert.equal(xrayActivity(xray(0), T), 0);
  assert.equal(xrayActivity(xray(-1), T), 0);
});

test('layers: own booleans of the detail, the rest kept', () => {
  assert.deepEqual(DEFAULT_LAYERS, { wind: true, field: true, north: true, south: true, cme: true, magnetopause: false });
  assert.deepEqual(readLayers({ wind: false, magnetopause: true, extra: true }), { ...DEFAULT_LAYERS, wind: false, magnetopause: true });
  assert.deepEqual(readLayers({ field: 'no', cme: 0 }), DEFAULT_LAYERS);
  const inherited = Object.create({ wind: false });
  assert.deepEqual(readLayers(inherited), DEFAULT_LAYERS);
  assert.deepEqual(readLayers(null, { ...DEFAULT_LAYERS, south: false }).south, false);
});

test('the scene: members, bodies, hidden at blend 0, the Earth turned by the blend, reduced motion still', () => {
  let page = 0;
  const scene = new THREE.Scene();
  const earth = new THREE.Group();
  scene.add(earth);
  // The hosted layers as they are driven, without their page parts.
  const calls = [];
  const fieldMesh = new THREE.LineSegments(new THREE.BufferGeometry(), new THREE.LineBasicMaterial({ transparent: true }));
  const hosted = {
    createCmes: (group) => ({ records: [], pick: () => null, update: (...a) => calls.push(['cmes', group.isObject3D, ...a]) }),
    createMagneticField: () => ({ mesh: fieldMesh, compression: 1, update: (...a) => calls.push(['field', ...a]), clear() {} }),
    createAurora: (e) => ({ mesh: null, count: 0, updateData() {}, update: (...a) => calls.push(['aurora', e === earth, ...a]) }),
  };
  const solar = createSolarScene(scene, earth, { now: () => page, loadTexture: null, hosted });
  for (const key of ['update', 'atEarth', 'bodies', 'sunVisual', 'cmes', 'auroral', 'objects']) assert.ok(key in solar, key);
  assert.equal(solar.bodies.sun.radius, 1.25);
  assert.equal(solar.bodies.earth.radius, 1);
  assert.equal(solar.bodies.moon.radius, 0.2727);
  assert.equal(solar.bodies.sun.position.x, -5.784);
  assert.ok(solar.sunVisual().isObject3D);
  assert.ok(solar.objects.every((o) => o.isObject3D));
  const wind = solar.objects.find((o) => o.name === 'wind');
  const time = Date.UTC(2025, 2, 20, 12) ;
  earth.position.x = 0.55;
  const seconds = time / 1000;
  solar.update(makeFrame({ seconds, blend: 0 }));
  assert.equal(wind.visible, false);
  assert.equal(solar.sunVisual().parent.visible, false);
  assert.ok(earth.quaternion.equals(new THREE.Quaternion()), 'blend 0 leaves the Pulse Earth as it is');
  // Full blend: the Earth's axis points to ecliptic north tilted by the obliquity.
  earth.position.x = 4.824;
  page = 16;
  solar.update(makeFrame({ seconds, blend: 1, lowDetail: true }));
  const pole = new THREE.Vector3(0, 1, 0).applyQuaternion(earth.quaternion);
  assert.ok(near(Math.acos(pole.y) * 180 / Math.PI, 23.44, 0.05), String(pole.y));
  // At the March equinox's noon UTC the Sun stands over the equator just east of Greenwich (the equation of time is −7.5 min).
  const toSun = new THREE.Vector3(-1, 0, 0).applyQuaternion(earth.quaternion.clone().invert());
  const lon = Math.atan2(-toSun.z, toSun.x) * 180 / Math.PI;
  const lat = Math.asin(toSun.y) * 180 / Math.PI;
  assert.ok(Math.abs(lon - 1.85) < 0.3 && Math.abs(lat) < 0.5, `${lon} ${lat}`);
  assert.equal(solar.sunVisual().parent.visible, true);
  const moon = solar.bodies.moon.position.clone().sub(earth.position).length();
  assert.ok(moon > 2.2 && moon < 3.0, String(moon));
  assert.equal(wind.geometry.drawRange.count, 600, 'low quality draws 600 points');
  // Reduced motion: every clock at 0.
  page = 5000;
  solar.update(makeFrame({ seconds, blend: 1, reducedMotion: true }));
  assert.equal(wind.material.uniforms.uFlow.value, 0);
  assert.equal(wind.geometry.drawRange.count, 1800);
  solar.sunVisual().traverse((o) => {
    if (o.material?.uniforms?.uTime) assert.equal(o.material.uniforms.uTime.value, 0);
  });
  // Half blend: half-way between the Pulse orientation and the sky's.
  const astronomical = earth.quaternion.clone();
  earth.rotation.set(0, 0, 0);
  solar.update(makeFrame({ seconds, blend: 0.5 }));
  assert.ok(near(earth.quaternion.angleTo(new THREE.Quaternion()), new THREE.Quaternion().angleTo(astronomical) / 2, 1e-6));
  // The hosted layers get their given calls: CMEs on seconds, enabled only with the simulation on, with the low-quality flag.
  const cme = calls.filter(([name]) => name === 'cmes').at(-1);
  assert.deepEqual(cme, ['cmes', true, null, time / 1000, false, null, false]);
  const field = calls.filter(([name]) => name === 'field').at(-1);
  assert.deepEqual(field.slice(0, 2), ['field', null]);
  assert.equal(field[2], time / 1000);
  assert.equal(fieldMesh.userData.solarObject, 'field');
  assert.equal(fieldMesh.material.opacity, 0.5 * 0.08, 'grey field without a G level, by the blend');
  assert.ok(fieldMesh.position.equals(earth.position));
  solar.atEarth.update(makeFrame({ seconds, blend: 1, bodies: solar.bodies }));
  assert.deepEqual(calls.at(-1).slice(0, 5), ['aurora', true, time / 1000, 1, false]);
  assert.deepEqual(calls.at(-1)[5], DEFAULT_LAYERS);
  // Physical proportions: the wind and field stand at the true Earth, +X away from the Sun.
  solar.atEarth.update(makeFrame({ seconds, blend: 1, physical: true, bodies: { sun: { position: new THREE.Vector3(0, 0, -23000) }, earth: { position: new THREE.Vector3(10, 0, 0) } } }));
  const windGroup = wind.parent;
  assert.ok(windGroup.position.equals(new THREE.Vector3(10, 0, 0)));
  const along = new THREE.Vector3(1, 0, 0).applyQuaternion(windGroup.quaternion);
  assert.ok(along.distanceTo(new THREE.Vector3(10, 0, 23000).normalize()) < 1e-9);
  solar.update(makeFrame({ seconds, blend: 1, physical: true }));
  assert.equal(wind.material.uniforms.uPhysical.value, 1);
  assert.equal(solar.sunVisual().parent.visible, false, 'the true-scale layer draws its own copy');
});

test('the nine loops are one mesh drawn after the Sun, each triangle within one loop', () => {
  const scene = new THREE.Scene();
  const earth = new THREE.Group();
  scene.add(earth);
  const hosted = {
    createCmes: () => ({ records: [], pick: () => null, update() {} }),
    createMagneticField: () => ({ mesh: new THREE.LineSegments(), compression: 1, update() {}, clear() {} }),
    createAurora: () => ({ mesh: null, count: 0, updateData() {}, update() {} }),
  };
  const solar = createSolarScene(scene, earth, { now: () => 0, loadTexture: null, hosted });
  const loops = [];
  let sun = null;
  solar.sunVisual().traverse((o) => {
    if (o.name === 'sun-loop') loops.push(o);
    if (o.name === 'sun') sun = o;
  });
  assert.equal(loops.length, 1);
  const [mesh] = loops;
  assert.ok(mesh.renderOrder > sun.renderOrder, 'the near loops stay in front of the disc');
  const loop = mesh.geometry.attributes.loop.array;
  // Nine runs 0..8 in order, and no triangle joins two of them.
  const starts = [0];
  for (let i = 1; i < loop.length; i += 1) if (loop[i] !== loop[i - 1]) starts.push(i);
  assert.deepEqual(starts.map((s) => loop[s]), [0, 1, 2, 3, 4, 5, 6, 7, 8]);
  const index = mesh.geometry.index.array;
  for (let t = 0; t < index.length; t += 3) {
    assert.ok(index[t] < loop.length && index[t + 1] < loop.length && index[t + 2] < loop.length);
    assert.ok(loop[index[t]] === loop[index[t + 1]] && loop[index[t]] === loop[index[t + 2]], `triangle ${t / 3}`);
  }
  // No loop is left out.
  for (let k = 0; k < 9; k += 1) assert.ok(index.some((v) => loop[v] === k), `loop ${k} is drawn`);
});
