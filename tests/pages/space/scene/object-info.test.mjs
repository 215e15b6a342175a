// The information box's texts for each object, the archive wording, the
// "Unavailable" values, and the pick rule of the aurora shell.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../ui/vendor/three.module.js';
import { objectInfo, liveValue, modelledBodyText } from '../../../../ui/space/scene/object-info.js';
import { auroraShellHit, raySphere } from '../../../../ui/space/scene/pick.js';
import { SIMULATION_NOTICE } from '../../../../ui/space/data/cme-simulation.js';

const T = Date.parse('2026-05-10T12:00:00Z') / 1000;
const at = (s) => `${new Date(s * 1000).toISOString().replace('T', ' ').slice(0, 16)} UTC`;
function snapshot(overrides = {}) {
  return {
    selectedTime: T,
    live: true,
    illustrativeCmes: true,
    feeds: {
      mag: { checked: T - 30, data: [{ t: T - 60, bx: 1, by: 2, bz: -3.456, bt: 7.1 }] },
      wind: { checked: T - 30, data: [{ t: T - 120, speed: 512.346, density: 4.5, temperature: 1e5 }] },
      xray: { checked: T - 30, data: [{ t: T - 60, flux: 2.346e-6 }] },
      aurora: { checked: T - 300, data: { t: T - 600, forecast: T + 1800 } },
      cme: {
        checked: T - 60,
        data: [
          { id: '2026-05-10T08:00:00-CME-001', start: T - 4 * 3600, referenceTime: T - 3 * 3600, updated: T - 2 * 3600, speed: 850, longitude: -12, latitude: 5, halfAngle: 30 },
          { id: 'PENDING', start: T - 600, referenceTime: T + 600, speed: 700, longitude: 10, latitude: -5, halfAngle: 20 },
        ],
      },
      ...overrides,
    },
  };
}
const storage = { getItem: () => null };

test('each object has its title and the live values of the snapshot', () => {
  const s = snapshot();
  const cases = [
    ['sun', 'Sun', `Animated plasma, corona and prominences are illustrative. GOES X-ray observations modulate brightness; catalog flare markers are separate.\nGOES: 2.35e-6 W/m² · ${at(T - 60)}`],
    ['earth', 'Earth', `Day/night and orientation follow the selected date. Distances and sizes are compressed.\nBz: -3.46 nT · ${at(T - 60)}\nSolar wind: 512.35 km/s · ${at(T - 120)}`],
    [
      'wind',
      'Solar wind',
      `Orange points are illustrative plasma, not individually tracked particles or a CME. NOAA L1 observations control their speed and visible density. The stream is not a simulation of conditions along the whole Sun–Earth path.\nSpeed: 512.35 km/s · ${at(T - 120)}\nDensity: 4.50 cm⁻³ · ${at(T - 120)}`,
    ],
    [
      'aurora',
      'Auroral curtains',
      `FORECAST · NOAA OVATION grid constrains location and relative intensity. ILLUSTRATIVE · 90–320 km curtain heights, colours and motion are not measured by OVATION. Not a live aurora image.\nCurrent forecast · Input: ${at(T - 600)} · Forecast: ${at(T + 1800)}`,
    ],
    [
      'magnetopause',
      'Magnetopause',
      'MODELLED · Shue et al. (1998) empirical axisymmetric boundary, aligned with the Sun–Earth line. Uses current L1 Bz and proton-only dynamic pressure. No propagation-delay correction, no MHD field solution or reconnection simulation. Tail is truncated at 150 degrees.',
    ],
    [
      'field',
      'Magnetosphere',
      `Illustrative field lines: compressed sunward, stretched into the nightside tail. Colours keep the existing storm scale. Coherent wind pressure and Bz drive smooth compression and moving light; this is not a measured 3D field or photon scattering. A CME pulse uses the existing forecast-time cue, not proof of an observed impact.\nBz: -3.46 nT · ${at(T - 60)}\nBt: 7.10 nT · ${at(T - 60)}`,
    ],
    ['nothing-here', 'Space', 'No data available.'],
  ];
  for (const [id, title, text] of cases) assert.deepEqual(objectInfo(id, s), { title, text }, id);
});

test('the Moon names its map credit from the asset record, not an agency that did not make it', () => {
  const credit = 'Moon texture map combined from maps by USGS Astrogeology Research Program (public domain)';
  const { title, text } = objectInfo('moon', snapshot(), { moonCredit: credit });
  assert.equal(title, 'Moon');
  assert.equal(text, `Position and illuminated fraction are calculated for the selected date. Surface map: ${credit}; orbital distance is visually compressed.`);
  assert.ok(!objectInfo('moon', snapshot()).text.includes('LROC'));
  assert.ok(objectInfo('moon', snapshot()).text.includes('Surface map: credit unavailable;'));
});

test('archive snapshots use the OMNI2 wording for the wind and the magnetopause', () => {
  const s = { ...snapshot(), archive: 'May 2024', live: false };
  assert.equal(
    objectInfo('wind', s).text,
    `ILLUSTRATIVE particles driven by NASA OMNI2 retrospective hourly near-Earth averages. Not tracked particles or a Sun–Earth propagation reconstruction. Speed: 512.35 km/s · ${at(T - 120)}`,
  );
  assert.equal(
    objectInfo('magnetopause', s).text,
    'MODELLED · Shue 1998 boundary using available OMNI2 hourly Bz and proton-only pressure. This is an empirical reconstruction from averaged inputs, not a measured boundary, magnetic field or reconnection simulation.',
  );
  assert.ok(objectInfo('aurora', { ...s, archive: null }).text.endsWith(`Archived forecast · Input: ${at(T - 600)} · Forecast: ${at(T + 1800)}`));
});

test('missing, stale or failed values read "Unavailable"', () => {
  const stale = snapshot({
    mag: { checked: T, data: [{ t: T - 7200, bz: -3, bt: 5 }] },
    wind: { checked: T, error: 'Native fetch unavailable', data: [{ t: T - 60, speed: 400, density: 3 }] },
    xray: { checked: T, data: [{ t: T - 60, flux: 'high' }] },
  });
  assert.ok(objectInfo('earth', stale).text.endsWith('\nBz: Unavailable\nSolar wind: Unavailable'));
  assert.ok(objectInfo('sun', stale).text.endsWith('\nGOES: Unavailable'));
  assert.ok(objectInfo('wind', { feeds: {} }).text.endsWith('\nSpeed: Unavailable\nDensity: Unavailable'));
  assert.equal(liveValue(null, 'mag', 'bz', 'nT', T), 'Unavailable');
  // The aurora forecast: 7,201 s after its input, or an input two hours old, is unavailable.
  const aurora = (data) => objectInfo('aurora', snapshot({ aurora: { checked: T, data } })).text.split('\n')[1];
  assert.equal(aurora({ t: T - 60, forecast: T - 60 + 7201 }), 'Forecast unavailable.');
  assert.equal(aurora({ t: T - 7201, forecast: T }), 'Forecast unavailable.');
  assert.equal(aurora({ t: T - 3700, forecast: T }), `Cached · stale · Input: ${at(T - 3700)} · Forecast: ${at(T)}`);
  assert.ok(objectInfo('aurora', snapshot({ aurora: { checked: T, data: null } })).text.endsWith('\nForecast unavailable.'));
});

test('a CME shows its name, the notice, its catalog lines and how it is drawn', () => {
  const s = snapshot();
  const { title, text } = objectInfo('cme:2026-05-10T08:00:00-CME-001', s, { storage });
  assert.equal(title, 'CME · 2026-05-10T08:00:00-CME-001');
  assert.deepEqual(text.split('\n'), [
    SIMULATION_NOTICE,
    'NASA ID: 2026-05-10T08:00:00-CME-001',
    'Latest catalog analysis · 850.0 km/s · half-width 30.0°',
    `Detected: ${at(T - 4 * 3600)}`,
    `Reference at 21.5 solar radii: ${at(T - 3 * 3600)}`,
    'Launch speed: 850 km/s',
    'Longitude / latitude: -12° / 5°',
    'Half-width: 30°',
    'See the CME catalog for separately modeled arrival times. No simulation-derived ETA is presented.',
  ]);
  const slots = { getItem: () => JSON.stringify({ slots: ['x', 'PENDING'], next: 2 }) };
  const pending = objectInfo('cme:PENDING', s, { storage: slots, eruption: true });
  assert.equal(pending.title, 'CME 02');
  assert.ok(pending.text.split('\n')[2].startsWith('Pre-cloud eruption: illustrative plasma effect'));
  assert.equal(objectInfo('cme:PENDING', s, { storage }).text.split('\n')[2], 'Illustrative position unavailable');
  // With the simulation off no cloud is drawn, so none is described.
  assert.equal(objectInfo('cme:2026-05-10T08:00:00-CME-001', { ...s, illustrativeCmes: false }, { storage }).text.split('\n')[2], 'Illustrative position unavailable');
  assert.deepEqual(objectInfo('cme:GONE', s, { storage }), { title: 'Space', text: 'No data available.' });
});

test('physical bodies: the modelled-body text, and the JPL text for extra bodies', () => {
  const mars = objectInfo('mars', snapshot(), { physical: true, visual: () => true });
  assert.equal(mars.title, 'Mars');
  assert.equal(
    mars.text,
    'MODELLED · Astronomy Engine 2.1.19 · EQJ/J2000. Geometric position at the selected instant; no light-time correction. Visual model from the planet maps of Debian stellarium-data, not live imagery; texture epoch and longitude registration unspecified. Physical mean radius: 3,389.5 km. Surface shading is illustrative, not observed terrain.',
  );
  // The drawn maps are the build's own drawings, and their texts say so.
  for (const id of ['venus', 'jupiter', 'saturn']) {
    const drawn = objectInfo(id, snapshot(), { physical: true, visual: () => true });
    assert.match(drawn.text, /Visual model with a map drawn by the build in the catalogue colour, not imagery/, id);
    assert.doesNotMatch(drawn.text, /stellarium/, id);
  }
  assert.ok(modelledBodyText({ radius: 695700 }, { apparent: true, observer: 'mars' }).includes('Light time and aberration corrected for the mars centre. Plain sphere'));
  assert.ok(objectInfo('sun', snapshot(), { physical: true }).text.includes('Physical mean radius: 695,700 km.'));
  assert.deepEqual(objectInfo('titan', snapshot(), { physical: true }), {
    title: 'Titan',
    text: 'MODELLED · NASA/JPL Horizons ICRF heliocentric vectors with hourly cubic Hermite interpolation. Mean/equivalent radius: 2,575.5 km. Spherical shape and surface are illustrative, not observed terrain. Orientation and light-time correction are unavailable for this body.',
  });
  assert.equal(objectInfo('titan', snapshot()).title, 'Space', 'no extra bodies in the educational scene');
  const hole = { title: 'Coronal Hole · CH1', text: 'OBSERVED CATALOG BOUNDARY' };
  assert.deepEqual(objectInfo('hole:CH1', snapshot(), { hole: (id) => (id === 'hole:CH1' ? hole : null) }), hole);
  assert.deepEqual(objectInfo('hole:CH2', snapshot(), { hole: () => null }).title, 'Space');
});

test('the aurora shell is picked only over the polar caps of the Earth’s own frame', () => {
  const earth = { position: new THREE.Vector3(4.824, 0, 0), radius: 1 };
  const top = 1 + 320 / 6371.0084;
  const down = new THREE.Vector3(0, -1, 0);
  // Straight down on the pole: the shell at 320 km, before the surface.
  const pole = auroraShellHit(new THREE.Vector3(4.824, 10, 0), down, earth, null);
  assert.ok(Math.abs(pole.distance - (10 - top)) < 1e-9 && pole.north);
  assert.ok(Math.abs(raySphere(new THREE.Vector3(4.824, 10, 0), down, earth.position, 1) - 9) < 1e-9);
  // At the equator, or just equatorward of |y/r| = 0.7, there is no shell.
  const toward = new THREE.Vector3(-1, 0, 0);
  assert.equal(auroraShellHit(new THREE.Vector3(20, 0, 0), toward, earth, null), null);
  const edge = (f) => auroraShellHit(new THREE.Vector3(20, f * top, 0), toward, earth, null);
  assert.equal(edge(0.69), null);
  assert.ok(edge(0.71));
  assert.equal(auroraShellHit(new THREE.Vector3(20, -0.71 * top, 0), toward, earth, null).north, false);
  // Turned a quarter about z, the Earth's pole faces +x: a ray along x now hits the cap.
  const tilted = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(0, 0, 1), -Math.PI / 2);
  assert.ok(auroraShellHit(new THREE.Vector3(20, 0, 0), toward, earth, tilted));
  assert.equal(auroraShellHit(new THREE.Vector3(4.824, 10, 0), down, earth, tilted), null);
  assert.equal(auroraShellHit(new THREE.Vector3(4.824, 10, 0), new THREE.Vector3(0, 1, 0), earth, null), null, 'pointing away');
});

test('the layers’ pick answers become object ids: a CME cloud of the real layer, eruptions and holes', async () => {
  const { pickAnswer } = await import('../../../../ui/space/scene/pick.js');
  const { createCmes } = await import('../../../../ui/space/layers/cmes/clouds.js');
  const layer = createCmes(new THREE.Group());
  const t = 1_750_000_000;
  const row = { id: 'C1', start: t - 86400, referenceTime: t - 80000, updated: t - 70000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30 };
  layer.update({ illustrativeCmes: true, feeds: { cme: { data: [row], checked: t, error: null }, models: { data: [], checked: t, error: null } } }, t, true, null);
  const [record] = layer.records;
  const along = record.direction.clone();
  const ray = new THREE.Ray(record.origin.clone().addScaledVector(along, record.radius + 5), along.clone().negate());
  assert.deepEqual(pickAnswer(layer.pick(ray), 'cme:'), { id: 'cme:C1', distance: layer.pick(ray).distance });
  const cases = [
    [{ record: { id: 'cme:E1', event: { id: 'E1' } }, distance: 2 }, 'cme:', { id: 'cme:E1', distance: 2 }],
    [{ record: { event: { id: 'E2' } }, distance: 3 }, 'cme:', { id: 'cme:E2', distance: 3 }],
    [{ id: 'hole:H1', distance: 4, title: 'Coronal Hole · H1', text: '' }, 'hole:', { id: 'hole:H1', distance: 4 }],
    [{ id: 'H2', distance: 1 }, 'hole:', { id: 'hole:H2', distance: 1 }],
    [{ record: {}, distance: 1 }, 'cme:', null],
    [{ id: 'X', distance: NaN }, 'cme:', null],
    [null, 'cme:', null],
  ];
  for (const [hit, prefix, expected] of cases) assert.deepEqual(pickAnswer(hit, prefix), expected, JSON.stringify(hit));
});
