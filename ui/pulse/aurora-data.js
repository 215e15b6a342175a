// The OVATION aurora grid of the "aurora" feed: its decoding and whether a
// forecast is usable at a time.
import { own, finite } from './solar-data.js';

export const AURORA_CELLS = 360 * 181;
const MAX_GRID_TEXT = 90000;
const FUTURE_SLACK = 120;

// 65,160 probabilities (0..100), index (latitude + 90) × 360 + longitude; null when unusable.
export function decodeAurora(data) {
  const grid = own(data, 'grid');
  if (own(data, 'encoding') === 'u8-base64-latlon-360x181' && typeof grid === 'string') {
    if (grid.length > MAX_GRID_TEXT) return null;
    let bytes;
    try {
      bytes = atob(grid);
    } catch {
      return null;
    }
    if (bytes.length !== AURORA_CELLS) return null;
    const cells = new Uint8Array(AURORA_CELLS);
    for (let i = 0; i < AURORA_CELLS; i += 1) {
      const value = bytes.charCodeAt(i);
      if (value > 100) return null;
      cells[i] = value;
    }
    return cells;
  }
  // Older cached snapshots carry [longitude, latitude, probability] triples.
  const points = own(data, 'points');
  if (!Array.isArray(points) || points.length > AURORA_CELLS) return null;
  const cells = new Uint8Array(AURORA_CELLS);
  for (const point of points) {
    if (!Array.isArray(point) || point.length < 3) continue;
    const [lon, lat, p] = point;
    if (!Number.isInteger(lon) || lon < 0 || lon > 360 || !Number.isInteger(lat) || Math.abs(lat) > 90) continue;
    if (!finite(p) || p < 0 || p > 100) continue;
    cells[(lat + 90) * 360 + (lon % 360)] = Math.round(p);
  }
  return cells;
}

// Whether the feed's forecast may be shown at `now`, and how to name its state.
export function auroraStatus(feed, now, live = true) {
  const data = own(feed, 'data');
  const t = own(data, 't');
  const forecast = own(data, 'forecast');
  const checked = own(feed, 'checked');
  const available =
    finite(t) && finite(forecast) && finite(checked) && finite(now) &&
    t <= now + FUTURE_SLACK && checked <= now + FUTURE_SLACK &&
    now - t >= 0 && now - t <= 7200 && forecast >= t && forecast <= t + 7200;
  const error = own(feed, 'error');
  const stale = available && ((error !== undefined && error !== null && error !== '') || now - t > 3600);
  let state = 'Unavailable';
  if (available) state = live ? (stale ? 'Cached · stale' : 'Current forecast') : 'Archived forecast';
  return { available, stale, state };
}
