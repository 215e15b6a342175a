// The page tests' solar_state fixture (tests/pages/fixtures/solar-state.json),
// stamped around T0, and the same snapshot moved to another moment.
import { readFileSync } from 'node:fs';

export const T0 = 1765000000;
export const SNAPSHOT = JSON.parse(readFileSync(new URL('../fixtures/solar-state.json', import.meta.url), 'utf8'));

// `value` with every time member moved by `by` seconds.
export function shifted(value, by) {
  const times = new Set(['t', 'checked', 'fetched', 'next', 'start', 'updated', 'completed', 'arrival', 'referenceTime', 'modelTime', 'forecast', 'now']);
  if (Array.isArray(value)) return value.map((v) => shifted(v, by));
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, times.has(k) && typeof v === 'number' ? v + by : shifted(v, by)]));
}

// The fixture without its markup-injection flare, for published pictures; the
// tests that show such a class is text keep SNAPSHOT.
export const CLEAN_SNAPSHOT = {
  ...SNAPSHOT,
  feeds: {
    ...SNAPSHOT.feeds,
    flare: { ...SNAPSHOT.feeds.flare, data: SNAPSHOT.feeds.flare.data.map((f) => (/^[ABCMX]\d/.test(f.class) ? f : { ...f, class: 'C3.1', location: 'S15E10' })) },
  },
};
