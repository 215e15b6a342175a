// Feed labels, age limits and the small readers every space-view module shares.
// Works on the snapshot of solar_state; the feeds come from the generated feed table.
import { own, finite } from '../../shared/guards.js';
import { feedTable } from './feed-table.js';

const column = (name) => Object.freeze(Object.fromEntries(feedTable.map((row) => [row.key, row[name]])));
const keysWhere = (name) => new Set(feedTable.filter((row) => row[name] === true).map((row) => row.key));

// The label and the age limit (s) of every feed the pages show, in table order.
export const sources = column('label');
export const maxAge = column('maxAge');
// What each feed's numbers are: "OBSERVED", "DERIVED", "MODELLED" or "FORECAST".
export const classifications = column('classification');

// Catalogue feeds age by their last check, not by the newest record they hold.
const checkedFeeds = keysWhere('agesByCheck');
const replayAlwaysFresh = keysWhere('replayFresh');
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
  const span = own(entry, 'kind') === 'estimated3h' ? 14400 : 3600;
  const rows = [];
  if (Array.isArray(data)) {
    for (const row of data) {
      const t = own(row, 't');
      const value = own(row, rowKey);
      if (typeof value !== 'number' || !Number.isFinite(value)) continue;
      if (typeof t !== 'number' || !(t >= time - span && t <= time)) continue;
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
