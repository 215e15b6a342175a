// Titles and texts of the space view's information box, from the selected
// snapshot. Pure: every outside value is read with `own` and written as text.
import { finite, own } from '../../shared/guards.js';
import { metric, utc } from '../data/solar-data.js';
import { bodies as tableBodies, extraBodies } from '../data/science.js';
import { cmeDisplayName } from '../data/cme-labels.js';
import { SIMULATION_NOTICE, simulateCme } from '../data/cme-simulation.js';
import { modelClassification } from '../sky/planet-models.js';
import { auroraStatus } from '../data/aurora-data.js';

const TEXTS = {
  sun: 'Animated plasma, corona and prominences are illustrative. GOES X-ray observations modulate brightness; catalog flare markers are separate.',
  earth: 'Day/night and orientation follow the selected date. Distances and sizes are compressed.',
  moon: 'Position and illuminated fraction are calculated for the selected date.',
  wind: 'Orange points are illustrative plasma, not individually tracked particles or a CME. NOAA L1 observations control their speed and visible density. The stream is not a simulation of conditions along the whole Sun–Earth path.',
  windArchive: 'ILLUSTRATIVE particles driven by NASA OMNI2 retrospective hourly near-Earth averages. Not tracked particles or a Sun–Earth propagation reconstruction. Speed: ',
  aurora: 'FORECAST · NOAA OVATION grid constrains location and relative intensity. ILLUSTRATIVE · 90–320 km curtain heights, colours and motion are not measured by OVATION. Not a live aurora image.',
  magnetopause: 'MODELLED · Shue et al. (1998) empirical axisymmetric boundary, aligned with the Sun–Earth line. Uses current L1 Bz and proton-only dynamic pressure. No propagation-delay correction, no MHD field solution or reconnection simulation. Tail is truncated at 150 degrees.',
  magnetopauseArchive: 'MODELLED · Shue 1998 boundary using available OMNI2 hourly Bz and proton-only pressure. This is an empirical reconstruction from averaged inputs, not a measured boundary, magnetic field or reconnection simulation.',
  field: 'Illustrative field lines: compressed sunward, stretched into the nightside tail. Colours keep the existing storm scale. Coherent wind pressure and Bz drive smooth compression and moving light; this is not a measured 3D field or photon scattering. A CME pulse uses the existing forecast-time cue, not proof of an observed impact.',
  eruption: 'Pre-cloud eruption: illustrative plasma effect based on the catalog event and cone direction. Not a measured surface source, shape, brightness or duration. Visual activity follows catalog speed and width, not measured energy or Earth storm severity. Ends when this event’s cloud becomes available.',
  cmeEnd: 'See the CME catalog for separately modeled arrival times. No simulation-derived ETA is presented.',
  extra: 'MODELLED · NASA/JPL Horizons ICRF heliocentric vectors with hourly cubic Hermite interpolation. Mean/equivalent radius: ',
  extraEnd: ' km. Spherical shape and surface are illustrative, not observed terrain. Orientation and light-time correction are unavailable for this body.',
};
export const UNAVAILABLE = 'Unavailable';
const SPACE = Object.freeze({ title: 'Space', text: 'No data available.' });

const british = new Intl.NumberFormat('en-GB', { maximumFractionDigits: 2 });

// The snapshot's selected time, else now; and whether it is live.
export function snapshotTime(snapshot, now = Date.now() / 1000) {
  const t = own(snapshot, 'selectedTime');
  return { time: finite(t) ? t : now, live: own(snapshot, 'live') !== false };
}

const isArchive = (snapshot) => {
  const archive = own(snapshot, 'archive');
  return archive !== undefined && archive !== null && archive !== false && archive !== '';
};

// "value unit · time" for a valid metric, else "Unavailable".
export function liveValue(feeds, key, rowKey, unit, time, exponent = false) {
  const m = metric(feeds, key, rowKey, time);
  if (!m.valid || !finite(m.value)) return UNAVAILABLE;
  const number = exponent ? m.value.toExponential(2) : m.value.toFixed(2);
  return `${number} ${unit} · ${utc(m.t)}`;
}

const degrees = (v) => (finite(v) ? String(v) : '—');
const oneDecimal = (v) => (finite(v) ? v.toFixed(1) : '—');

// The CME catalog record with this id in the snapshot, or null.
export function cmeRecord(snapshot, id) {
  const rows = own(own(own(snapshot, 'feeds'), 'cme'), 'data');
  if (!Array.isArray(rows) || typeof id !== 'string') return null;
  return rows.find((row) => own(row, 'id') === id) ?? null;
}

function cmeInfo(snapshot, id, time, context) {
  const record = cmeRecord(snapshot, id);
  if (!record) return null;
  let storage = null;
  try {
    storage = context.storage ?? window.localStorage;
  } catch {
    storage = null;
  }
  const lines = [SIMULATION_NOTICE, `NASA ID: ${id}`];
  const shown = own(snapshot, 'illustrativeCmes') === false ? null : simulateCme(record, time);
  if (shown) {
    lines.push(`Latest catalog analysis · ${oneDecimal(shown.speed)} km/s · half-width ${oneDecimal((shown.width * 180) / Math.PI)}°`);
  } else if (context.eruption === true) lines.push(TEXTS.eruption);
  else lines.push('Illustrative position unavailable');
  lines.push(
    `Detected: ${utc(own(record, 'start'))}`,
    `Reference at 21.5 solar radii: ${utc(own(record, 'referenceTime'))}`,
    `Launch speed: ${degrees(own(record, 'speed'))} km/s`,
    `Longitude / latitude: ${degrees(own(record, 'longitude'))}° / ${degrees(own(record, 'latitude'))}°`,
    `Half-width: ${degrees(own(record, 'halfAngle'))}°`,
    TEXTS.cmeEnd,
  );
  return { title: cmeDisplayName(id, storage), text: lines.join('\n') };
}

// The modelled-body text of a body of the true-scale scene.
export function modelledBodyText(row, { apparent = false, observer = 'earth', visual = false } = {}) {
  const timing = apparent
    ? `Light time and aberration corrected for the ${observer} centre. `
    : 'Geometric position at the selected instant; no light-time correction. ';
  const model = visual
    ? `${modelClassification(row.id)}. `
    : 'Plain sphere in an illustrative colour. ';
  return `MODELLED · Astronomy Engine 2.1.19 · EQJ/J2000. ${timing}${model}Physical mean radius: ${british.format(row.radius)} km. Surface shading is illustrative, not observed terrain.`;
}

// Title and text of a picked object. id: "sun", "earth", "moon", "wind", "aurora",
// "magnetopause", "field", "cme:<id>", "hole:<id>" or a physical body's id.
// context: { physical, apparent, observer, visual(id), moonCredit, eruption, hole(id), storage }.
export function objectInfo(id, snapshot, context = {}) {
  if (typeof id !== 'string') return SPACE;
  const { time, live } = snapshotTime(snapshot, context.now);
  const feeds = own(snapshot, 'feeds');
  const archive = isArchive(snapshot);
  if (id.startsWith('cme:')) return cmeInfo(snapshot, id.slice(4), time, context) ?? SPACE;
  if (id.startsWith('hole:')) {
    const info = typeof context.hole === 'function' ? context.hole(id) : null;
    return info && typeof info.title === 'string' && typeof info.text === 'string' ? { title: info.title, text: info.text } : SPACE;
  }
  if (context.physical === true) {
    const row = tableBodies.find((b) => b.id === id);
    if (row) {
      const visual = typeof context.visual === 'function' && context.visual(id) === true;
      return { title: row.name, text: modelledBodyText(row, { apparent: context.apparent === true, observer: context.observer ?? 'earth', visual }) };
    }
    const extra = extraBodies.find((b) => b.id === id);
    if (extra) return { title: extra.name, text: `${TEXTS.extra}${british.format(extra.radius)}${TEXTS.extraEnd}` };
  }
  switch (id) {
    case 'sun':
      return { title: 'Sun', text: `${TEXTS.sun}\nGOES: ${liveValue(feeds, 'xray', 'flux', 'W/m²', time, true)}` };
    case 'earth':
      return {
        title: 'Earth',
        text: `${TEXTS.earth}\nBz: ${liveValue(feeds, 'mag', 'bz', 'nT', time)}\nSolar wind: ${liveValue(feeds, 'wind', 'speed', 'km/s', time)}`,
      };
    case 'moon': {
      const credit = typeof context.moonCredit === 'string' && context.moonCredit ? context.moonCredit : 'credit unavailable';
      return { title: 'Moon', text: `${TEXTS.moon} Surface map: ${credit}; orbital distance is visually compressed.` };
    }
    case 'wind': {
      const speed = liveValue(feeds, 'wind', 'speed', 'km/s', time);
      if (archive) return { title: 'Solar wind', text: `${TEXTS.windArchive}${speed}` };
      return { title: 'Solar wind', text: `${TEXTS.wind}\nSpeed: ${speed}\nDensity: ${liveValue(feeds, 'wind', 'density', 'cm⁻³', time)}` };
    }
    case 'aurora': {
      const feed = own(feeds, 'aurora');
      const status = auroraStatus(feed, time, live);
      const data = own(feed, 'data');
      const line = status.available ? `${status.state} · Input: ${utc(own(data, 't'))} · Forecast: ${utc(own(data, 'forecast'))}` : 'Forecast unavailable.';
      return { title: 'Auroral curtains', text: `${TEXTS.aurora}\n${line}` };
    }
    case 'magnetopause':
      return { title: 'Magnetopause', text: archive ? TEXTS.magnetopauseArchive : TEXTS.magnetopause };
    case 'field':
      return { title: 'Magnetosphere', text: `${TEXTS.field}\nBz: ${liveValue(feeds, 'mag', 'bz', 'nT', time)}\nBt: ${liveValue(feeds, 'mag', 'bt', 'nT', time)}` };
    default:
      return SPACE;
  }
}
