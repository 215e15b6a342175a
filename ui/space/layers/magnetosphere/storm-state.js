// NOAA's observed storm level as the space view uses it: which G level holds at
// a time, whether a change deserves the chime, and the words of the badge.
import { own } from '../../../shared/guards.js';
import { fresh } from '../../data/solar-data.js';

export const STORM_COLORS = Object.freeze([0x6aca99, 0x71d8a2, 0xf1be55, 0xee8444, 0xe8464b, 0x8c197b]);
export const STORM_NAMES = Object.freeze(['Quiet', 'Minor', 'Moderate', 'Strong', 'Severe', 'Extreme']);

// {g, t} of the fresh "scales" feed, or null when no whole level 0 to 5 holds.
export function observedStorm(snapshot, time) {
  const entry = own(own(snapshot, 'feeds'), 'scales');
  if (!fresh(entry, 'scales', time)) return null;
  const data = own(entry, 'data');
  const g = own(data, 'g');
  if (!Number.isInteger(g) || g < 0 || g > 5) return null;
  return { g, t: own(data, 't') };
}

// A chime is due only for live data whose level changed with a newer scales time.
export function stormSoundChange(previous, next, live) {
  if (live !== true || !previous || !next) return false;
  const before = own(previous, 'g');
  const after = own(next, 'g');
  const t0 = own(previous, 't');
  const t1 = own(next, 't');
  if (!Number.isInteger(before) || !Number.isInteger(after) || before === after) return false;
  return Number.isFinite(t0) && Number.isFinite(t1) && t1 > t0;
}

// The badge text, or '' when there is no storm to show.
export function stormBadge(g, responseValid) {
  if (!Number.isInteger(g) || g < 1 || g > 5) return '';
  const base = `G${g} · ${STORM_NAMES[g]} · NOAA observed · ILLUSTRATIVE storm effect`;
  return responseValid ? base : `${base} · wind / Bz unavailable`;
}
