// The NOAA OVATION grid as the aurora layer reads it: decoding, availability,
// the animation phase and the altitude colours of the curtains.
import { finite, own } from '../../shared/guards.js';
import { failed, recent, utc } from './solar-data.js';

export const AURORA_COLUMNS = 360;
export const AURORA_ROWS = 181;
export const AURORA_CELLS = AURORA_COLUMNS * AURORA_ROWS;
export const AURORA_ENCODING = 'u8-base64-latlon-360x181';
const MAX_GRID_TEXT = 90000;
// A forecast may not lead or lag its input by more than this, nor be older.
const FORECAST_SPAN = 7200;
const STALE_AFTER = 3600;

const whole = (v) => Number.isInteger(v);

function decodeGrid(text) {
  if (typeof text !== 'string' || text.length > MAX_GRID_TEXT) return null;
  let binary;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  if (binary.length !== AURORA_CELLS) return null;
  const grid = new Uint8Array(AURORA_CELLS);
  for (let i = 0; i < AURORA_CELLS; i += 1) {
    const value = binary.charCodeAt(i);
    if (value > 100) return null;
    grid[i] = value;
  }
  return grid;
}

// Older cached snapshots carry [longitude, latitude, probability] triples.
function decodePoints(points) {
  if (points.length > AURORA_CELLS) return null;
  const grid = new Uint8Array(AURORA_CELLS);
  for (const triple of points) {
    if (!Array.isArray(triple) || triple.length !== 3) continue;
    const [lon, lat, p] = triple;
    if (!whole(lon) || lon < 0 || lon > 360 || !whole(lat) || Math.abs(lat) > 90) continue;
    if (typeof p !== 'number' || !(p >= 0 && p <= 100)) continue;
    grid[(lat + 90) * AURORA_COLUMNS + (lon % 360)] = Math.round(p);
  }
  return grid;
}

// The 65,160 probabilities (row = latitude + 90, column = longitude), or null.
export function decodeAurora(data) {
  const encoding = own(data, 'encoding');
  if (encoding !== undefined) return encoding === AURORA_ENCODING ? decodeGrid(own(data, 'grid')) : null;
  const points = own(data, 'points');
  return Array.isArray(points) ? decodePoints(points) : null;
}

// Whether the feed's forecast may be drawn at `time`, and how to name it.
export function auroraStatus(feed, time, live) {
  const data = own(feed, 'data');
  const t = own(data, 't');
  const forecast = own(data, 'forecast');
  const checked = own(feed, 'checked');
  // The input may not be later than the time; the retrieval may lead it by the slack.
  const available =
    recent(t, time, FORECAST_SPAN, 0) &&
    recent(checked, time, Infinity) &&
    finite(forecast) &&
    forecast >= t &&
    forecast <= t + FORECAST_SPAN;
  if (!available) return { available: false, stale: false, state: 'Unavailable', t: null, forecast: null, checked: null };
  const stale = failed(feed) || !recent(t, time, STALE_AFTER, 0);
  const state = live !== false ? (stale ? 'Cached · stale' : 'Current forecast') : 'Archived forecast';
  return { available, stale, state, t, forecast, checked };
}

export function auroraStatusText(status) {
  if (!status?.available) return 'OVATION unavailable for this time. No aurora reconstructed.';
  return `OVATION · ${status.state} · Input ${utc(status.t)} · Forecast ${utc(status.forecast)} · Retrieved ${utc(status.checked)}. Heights 90–320 km, colours and folds are illustrative; no measured curtain geometry.`;
}

export function auroraPhase(seconds, reduced) {
  if (reduced || !Number.isFinite(seconds)) return 0;
  return ((seconds % 86400) + 86400) % 86400;
}

// Emission bands by altitude (km); the curtain shader is built from the same numbers.
export const EMISSION = Object.freeze({
  green: Object.freeze({ gain: 1, centre: 135, width: 38 }),
  red: Object.freeze({ gain: 0.28, centre: 255, width: 55 }),
  violet: Object.freeze({ gain: 0.12, centre: 103, width: 14 }),
  fadeIn: Object.freeze([90, 98]),
  fadeOut: Object.freeze([300, 320]),
});
export const CURTAIN_BOTTOM_KM = 90;
export const CURTAIN_TOP_KM = 320;

const smoothstep = (a, b, x) => {
  const u = Math.min(1, Math.max(0, (x - a) / (b - a)));
  return u * u * (3 - 2 * u);
};
const band = ({ gain, centre, width }, h) => gain * Math.exp(-(((h - centre) / width) ** 2));

export function emissionProfile(altitude) {
  const h = Number(altitude);
  if (!Number.isFinite(h)) return { green: 0, red: 0, violet: 0 };
  const edge = smoothstep(EMISSION.fadeIn[0], EMISSION.fadeIn[1], h) * (1 - smoothstep(EMISSION.fadeOut[0], EMISSION.fadeOut[1], h));
  return { green: band(EMISSION.green, h) * edge, red: band(EMISSION.red, h) * edge, violet: band(EMISSION.violet, h) * edge };
}

// Curtain cells: even latitudes of every column holding a non-zero value within
// four rows in either grid, as [longitude, latitude] pairs; returns the count.
export function curtainCells(previous, next, out) {
  let n = 0;
  for (let lat = -90; lat <= 90; lat += 2) {
    const low = Math.max(0, lat + 90 - 4);
    const high = Math.min(AURORA_ROWS - 1, lat + 90 + 4);
    for (let lon = 0; lon < AURORA_COLUMNS; lon += 1) {
      let lit = false;
      for (let row = low; row <= high && !lit; row += 1) {
        const i = row * AURORA_COLUMNS + lon;
        lit = (previous !== null && previous[i] > 0) || (next !== null && next[i] > 0);
      }
      if (!lit) continue;
      out[n * 2] = lon;
      out[n * 2 + 1] = lat;
      n += 1;
    }
  }
  return n;
}
