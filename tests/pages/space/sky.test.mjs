// The sky layers: star search, recomputation once per simulated day, picks,
// boundary edges across right ascension 0, and the Milky Way note.
import test from 'node:test';
import assert from 'node:assert/strict';
import { catalogRows, createCatalogStars, hipQuery } from '../../../ui/space/sky/stars.js';
import { boundaryGeometry, boundaryRings, createConstellations, edgePoints } from '../../../ui/space/sky/constellations.js';
import { milkyWayNote, skyGeometry } from '../../../ui/space/sky/milky-way.js';
import { skyUV } from '../../../ui/space/base/sky-frame.js';
import { makeFrame } from '../../../ui/space/base/frame.js';

const T = Date.UTC(2026, 0, 1) / 1000;
const SIRIUS = [32349, 101.2885857, -16.7131273, -1.44, 0.009, -546.01, -1223.07];
// A made-up star with an enormous proper motion, so that one day shows in float32.
const RUNAWAY = [999999, 10, 20, 3.5, 0.5, 4e8, 0];
const CATALOG = { source: 'test', epoch: 1991.25, frame: 'ICRS', stars: [SIRIUS, RUNAWAY, [7, 0, 0, 5.9, null, null, null]] };

function withFetch(documents, body) {
  const saved = globalThis.fetch;
  const savedWindow = globalThis.window;
  globalThis.fetch = async (url) => {
    const name = String(url).split('/').pop();
    if (!Object.hasOwn(documents, name)) return { ok: false, json: async () => null };
    return { ok: true, json: async () => documents[name] };
  };
  globalThis.window ??= new EventTarget();
  return body().finally(() => {
    globalThis.fetch = saved;
    globalThis.window = savedWindow;
  });
}

const camera = { position: { x: 1, y: 2, z: 3 }, far: 4000000 };
const scene = { add() {} };

test('the star search reads an optional HIP prefix and 1 to 6 digits', () => {
  const cases = [
    ['HIP 32349', 32349],
    ['hip32349', 32349],
    ['32349', 32349],
    [' HIP  32349 ', 32349],
    ['Hip 7', 7],
    ['1234567', null],
    ['Sirius', null],
    ['HIP', null],
    ['', null],
    ['HIP -1', null],
    ['32349a', null],
    [null, null],
  ];
  for (const [text, want] of cases) assert.equal(hipQuery(text), want, JSON.stringify(text));
});

test('catalogue rows that cannot be drawn are skipped', () => {
  const rows = catalogRows({ stars: [SIRIUS, [1.5, 0, 0, 1], [2, 0, 91, 1], [3, 'x', 0, 1], 'row', [4, 0, 0, NaN], [5, 1, 2, 3]] });
  assert.deepEqual(rows.map((r) => r[0]), [32349, 5]);
  assert.deepEqual(catalogRows({ stars: 'x' }), []);
  assert.deepEqual(catalogRows(null), []);
});

test('find returns the row with its direction and constellation, whatever the query form', async () => {
  await withFetch({ 'hipparcos-bright.json': CATALOG }, async () => {
    const stars = await createCatalogStars(scene);
    assert.equal(stars.count, 3);
    for (const query of ['HIP 32349', 'hip32349', '32349', ' HIP  32349 ']) {
      const found = stars.find(query, T);
      assert.equal(found.id, 32349, query);
      assert.equal(found.magnitude, -1.44);
      assert.equal(found.constellation, 'Canis Major');
      assert.ok(Math.abs(found.direction.length() - 1) < 1e-12);
    }
    for (const query of ['1234567', 'Sirius', 'HIP 1']) assert.equal(stars.find(query, T), null, query);
  });
});

test('stars stay put over 23 hours of clock and move at 24 hours', async () => {
  await withFetch({ 'hipparcos-bright.json': CATALOG }, async () => {
    const stars = await createCatalogStars(scene);
    const positions = () => Array.from(stars.points.geometry.getAttribute('position').array);
    stars.update(makeFrame({ seconds: T, camera, inSpace: true, physical: true }));
    const first = positions();
    stars.update(makeFrame({ seconds: T + 23 * 3600, camera, inSpace: true, physical: true }));
    assert.deepEqual(positions(), first, '23 h later: not recomputed');
    stars.update(makeFrame({ seconds: T + 24 * 3600, camera, inSpace: true, physical: true }));
    assert.notDeepEqual(positions(), first, '24 h later: recomputed');
    // A clock set back by a day recomputes too.
    stars.update(makeFrame({ seconds: T - 86400, camera, inSpace: true, physical: true }));
    assert.notDeepEqual(positions(), first);
    assert.equal(stars.points.scale.x, (4000000 * 0.875) / 3500000);
    assert.deepEqual([stars.points.position.x, stars.points.position.y, stars.points.position.z], [1, 2, 3]);
    stars.update(makeFrame({ seconds: T, camera, inSpace: false, physical: true }));
    assert.equal(stars.points.visible, false);
  });
});

test('a pick finds the star nearest the ray within 0.999998, and only while visible', async () => {
  await withFetch({ 'hipparcos-bright.json': CATALOG }, async () => {
    const stars = await createCatalogStars(scene);
    const sirius = stars.find('32349', T).direction;
    assert.equal(stars.pick({ direction: sirius }), null, 'hidden: no pick');
    stars.update(makeFrame({ seconds: T, camera, inSpace: true, physical: true }));
    const hit = stars.pick({ direction: sirius.clone() });
    assert.equal(hit.title, 'HIP 32349');
    assert.equal(hit.text, 'OBSERVED CATALOG · ESA Hipparcos (1997), ICRS epoch J1991.25. V magnitude -1.44. Constellation: Canis Major. Proper motion propagated linearly; annual parallax, aberration and perspective acceleration are not applied. Sky directions only, not stellar distances. Point brightness and colour are illustrative.');
    const off = sirius.clone().applyAxisAngle({ x: 0, y: 1, z: 0, isVector3: true }, 0.01);
    assert.equal(stars.pick({ direction: off }), null, '0.57° away is no pick');
  });
});

test('a boundary edge from 359° to 1° is a 2° arc, not around the sky', () => {
  const points = edgePoints([359, 10], [1, 10]);
  assert.equal(points.length, 3);
  assert.deepEqual(points.map((p) => p[0]), [359, 360, 361]);
  const back = edgePoints([1, -5], [359, -5]);
  assert.deepEqual(back.map((p) => p[0]), [1, 0, -1]);
  assert.equal(edgePoints([10, 0], [10.2, 0.1]).length, 2, 'at least one piece');
  assert.equal(edgePoints([10, 0], [20, 30]).length, 31, 'about one piece per degree');
});

test('boundary geometry: one segment per piece, rings joined back to their start, bad groups skipped', () => {
  const rings = boundaryRings({ groups: { Tri: [[0, 0], [2, 0], [2, 2]], Bad: [[0, 0], ['x', 1]], One: [[1, 1]] } });
  assert.deepEqual([...rings.keys()], ['Tri']);
  const { coordinates, centres } = boundaryGeometry(rings);
  assert.equal(coordinates.length, (2 + 2 + 2) * 6, 'pieces of 2°, 2° and the 2° closing edge');
  const radius = Math.hypot(coordinates[0], coordinates[1], coordinates[2]);
  assert.ok(Math.abs(radius - 3400000) < 1e-3);
  assert.ok(Math.abs(centres.get('Tri').length() - 1) < 1e-12);
});

test('boundaries show only when enabled and active', async () => {
  await withFetch({ 'iau-boundaries.json': { groups: { Tri: [[0, 0], [2, 0], [2, 2]] } } }, async () => {
    const layer = await createConstellations(scene);
    layer.update(makeFrame({ camera, inSpace: true, physical: true }));
    assert.equal(layer.lines.visible, false, 'off by default');
    window.dispatchEvent(new CustomEvent('cv-space-boundaries', { detail: true }));
    layer.update(makeFrame({ camera, inSpace: true, physical: false }));
    assert.equal(layer.lines.visible, false, 'enabled outside physical mode: nothing');
    layer.update(makeFrame({ camera, inSpace: true, physical: true }));
    assert.equal(layer.lines.visible, true, 'shown once the host activates it');
    assert.ok(layer.centres.Tri);
  });
});

test('skyUV of a zero or non-finite vector is null', () => {
  for (const v of [[0, 0, 0], [NaN, 0, 1], [Infinity, 0, 0], { x: 0, y: 0, z: 0 }]) assert.equal(skyUV(v), null);
});

test('the Milky Way note names the source of the shipped map', () => {
  const record = {
    asset: 'milky-way.png',
    credit: 'Full-sky Milky Way panorama created by A. Person',
    sources: [{ package: 'Debian stellarium-data 0.22.2-1', file: 'textures/milkyway.png' }],
  };
  assert.equal(
    milkyWayNote(record),
    'Full-sky Milky Way panorama created by A. Person (Debian stellarium-data 0.22.2-1) · all-sky map, ICRF/J2000. Static sky directions; display brightness reduced, not photometric or LIVE.',
  );
  assert.match(milkyWayNote(null), /^Milky Way panorama \(source record unavailable\)/);
  assert.match(milkyWayNote({ credit: 5 }), /source record unavailable/);
});

test("the sky sphere's own coordinates are the map's: 1 − u and v are skyUV of each vertex", () => {
  const geometry = skyGeometry();
  const { position, uv } = geometry.attributes;
  let checked = 0;
  for (let i = 0; i < position.count; i += 1) {
    const d = [position.getX(i), position.getY(i), position.getZ(i)];
    const want = skyUV(d);
    const v = uv.getY(i);
    assert.ok(Math.abs(v - want.v) < 1e-6, `v of vertex ${i}`);
    // The poles have no longitude; the seam's columns are u = 0 and 1 alike.
    if (Math.abs(d[1]) > 0.999999 * Math.hypot(...d)) continue;
    const u = 1 - uv.getX(i);
    const apart = Math.abs(u - want.u);
    assert.ok(Math.min(apart, 1 - apart) < 1e-6, `u of vertex ${i}: ${u} vs ${want.u}`);
    checked += 1;
  }
  assert.ok(checked > 1500);
});
