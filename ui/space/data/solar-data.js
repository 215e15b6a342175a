// Feed labels, age limits and the small readers every space-view module shares.
// Works on the snapshot of solar_state; imports only the shared guards.
import { own, finite } from '../../shared/guards.js';

export const sources = Object.freeze({
  regions: 'NOAA · daily active solar regions',
  enlil: 'NOAA WSA-Enlil · Earth model series',
  mag: 'NOAA · GSM field',
  wind: 'NOAA · L1 wind',
  kp: 'NOAA · estimated Kp',
  scales: 'NOAA · observed G level',
  forecast: 'NOAA · Kp forecast',
  xray: 'NOAA GOES · X-ray',
  aurora: 'NOAA OVATION · forecast',
  cme: 'NASA DONKI · catalog / models',
  flare: 'NASA DONKI · flares',
  models: 'NASA WSA-ENLIL · model summaries',
  kp3h: 'NOAA · estimated three-hour Kp',
});

export const maxAge = Object.freeze({
  regions: 172800,
  enlil: 7200,
  mag: 600,
  wind: 600,
  kp: 600,
  scales: 1800,
  forecast: 21600,
  xray: 900,
  aurora: 3600,
  cme: 7200,
  flare: 7200,
  models: 7200,
  kp3h: 14400,
});

// Catalogue feeds age by their last check, not by the newest record they hold.
const checkedFeeds = new Set(['cme', 'flare', 'models', 'forecast']);
const replayAlwaysFresh = new Set(['cme', 'flare', 'models']);
// A clock a little ahead of ours is tolerated; more means the stamp is wrong.
export const FUTURE_SLACK = 120;

const nowSeconds = () => Date.now() / 1000;

function ageLimit(entry, key) {
  const limit = own(entry, 'ageLimit');
  if (typeof limit === 'number' && Number.isFinite(limit)) return limit;
  return Object.hasOwn(maxAge, key) ? maxAge[key] : NaN;
}

export function utc(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) return 'time unavailable';
  const date = new Date(seconds * 1000);
  if (!Number.isFinite(date.getTime())) return 'time unavailable';
  return `${date.toISOString().replace('T', ' ').slice(0, 16)} UTC`;
}

function referenceTime(entry, key) {
  if (checkedFeeds.has(key)) return own(entry, 'checked');
  const data = own(entry, 'data');
  if (Array.isArray(data)) return data.length ? own(data[data.length - 1], 't') : undefined;
  return own(data, 't');
}

// Whether the feed's last fetch failed (it carries an error text).
export function failed(entry) {
  const error = own(entry, 'error');
  return error !== undefined && error !== null && error !== '';
}

// The one rule for a stamp t read at `time`: its age in seconds, or NaN when it
// cannot count (not a finite number, or later than time + slack). Readers that
// pick what was known by a selected time pass a slack of 0.
export function stampAge(t, time, slack = FUTURE_SLACK) {
  return finite(t) && finite(time) && t <= time + slack ? time - t : NaN;
}

// A stamp t at most `span` seconds old at `time`.
export function recent(t, time, span, slack = FUTURE_SLACK) {
  return stampAge(t, time, slack) <= span;
}

export function fresh(entry, key, time = nowSeconds()) {
  const data = own(entry, 'data');
  if (data === undefined || data === null) return false;
  if (failed(entry)) return false;
  if (own(entry, 'replay') === true && replayAlwaysFresh.has(key)) return true;
  return stampAge(referenceTime(entry, key), time) < ageLimit(entry, key);
}

export function metric(feeds, key, rowKey, time = nowSeconds()) {
  const entry = own(feeds, key);
  const data = own(entry, 'data');
  const window = own(entry, 'kind') === 'estimated3h' ? 14400 : 3600;
  const rows = [];
  if (Array.isArray(data)) {
    for (const row of data) {
      const t = own(row, 't');
      const value = own(row, rowKey);
      if (typeof value !== 'number' || !Number.isFinite(value)) continue;
      if (typeof t !== 'number' || !(t >= time - window && t <= time)) continue;
      rows.push([t, value]);
    }
  }
  const last = rows.length ? rows[rows.length - 1] : null;
  const value = last ? last[1] : null;
  const t = last ? last[0] : null;
  const valid = last !== null && fresh(entry, key, time) && stampAge(t, time) < ageLimit(entry, key);
  const first = rows.find(([rowTime]) => rowTime >= time - 900);
  const trend = last && first ? value - first[1] : null;
  return { value, t, valid, trend, points: rows };
}

export function gForKp(kp) {
  if (typeof kp !== 'number' || !Number.isFinite(kp)) return null;
  if (kp < 5) return 0;
  if (kp < 6) return 1;
  if (kp < 7) return 2;
  if (kp < 8) return 3;
  if (kp < 9) return 4;
  return 5;
}

// No CME position is derived from an arrival time and a speed.
export function cmePosition() {
  return null;
}

export function summary(feeds, time = nowSeconds()) {
  const bz = metric(feeds, 'mag', 'bz', time);
  const speed = metric(feeds, 'wind', 'speed', time);
  if (!bz.valid || !speed.valid) return 'Current observations unavailable. Conditions cannot be assessed.';
  if (bz.value < 0) return 'Southward Bz can transfer more energy into Earth’s magnetic field. This is not a storm-strength forecast.';
  if (speed.trend !== null && speed.trend > 20) {
    return 'Solar wind is speeding up; Bz is currently northward. Speed alone does not indicate a strong storm.';
  }
  return 'Bz is currently northward. NOAA’s observed storm level is shown separately.';
}
