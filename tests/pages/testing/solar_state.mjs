// The page tests' solar_state fixture (tests/pages/fixtures/solar-state.json),
// stamped around T0, and the same snapshot moved to another moment.
import { readFileSync } from 'node:fs';
import { TEST_ONLY } from './test_only.mjs';

export const T0 = 1765000000;
export const SNAPSHOT = JSON.parse(readFileSync(new URL('../fixtures/solar-state.json', import.meta.url), 'utf8'));

// `value` with every time member moved by `by` seconds.
export function shifted(value, by) {
  const times = new Set(['t', 'checked', 'fetched', 'next', 'start', 'updated', 'completed', 'arrival', 'referenceTime', 'modelTime', 'forecast', 'now']);
  if (Array.isArray(value)) return value.map((v) => shifted(v, by));
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, times.has(k) && typeof v === 'number' ? v + by : shifted(v, by)]));
}

// The fixture with a plausible flare in place of its markup-injection one
// (marked test-only), for published pictures; the tests that show such a
// class is text keep SNAPSHOT.
export const CLEAN_SNAPSHOT = {
  ...SNAPSHOT,
  feeds: {
    ...SNAPSHOT.feeds,
    flare: { ...SNAPSHOT.feeds.flare, data: SNAPSHOT.feeds.flare.data.map((f) => (f.class.includes(TEST_ONLY) ? { ...f, class: 'C3.1', location: 'S15E10' } : f)) },
  },
};

// The clean fixture moved by `by` seconds as a published picture shows it:
// its times and the stamps its catalogue names carry (a DONKI activity ID
// names its start, a WSA-Enlil run its time, a region report its day), these
// by whole minutes as the catalogues write them.
export function publishedSnapshot(by) {
  const minutes = Math.round(by / 60) * 60;
  const move = (text, stamp) => {
    const t = Date.parse(`${stamp}Z`);
    return Number.isFinite(t) ? new Date(t + minutes * 1000).toISOString().slice(0, stamp.length) : text;
  };
  const names = (value, key) => {
    if (Array.isArray(value)) return value.map((v) => names(v, key));
    if (value !== null && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, names(v, k)]));
    if (typeof value !== 'string') return value;
    if (key === 'date' && /^\d{4}-\d{2}-\d{2}$/.test(value)) return move(value, `${value}T12:00`).slice(0, 10);
    return value.replace(/\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2})?/g, (stamp) => move(stamp, stamp));
  };
  return names(shifted(CLEAN_SNAPSHOT, by));
}
