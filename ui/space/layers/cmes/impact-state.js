// When a modelled CME arrival is being reached at Earth, and how strongly the
// current wind would show it. A cue for the forecast time, not an observed impact.
import { finite, own } from '../../../shared/guards.js';
import { fresh } from '../../data/solar-data.js';
import { cmeStatus } from '../../data/solar-history.js';

export const IMPACT_SECONDS = 180;

// One run linked to several CMEs predicts one arrival, so it is one cue.
function cueKey(record, status) {
  if (status.shared && status.model) {
    const ids = own(status.model, 'cmeIds');
    const linked = Array.isArray(ids) ? ids.filter((id) => typeof id === 'string').sort() : [];
    return JSON.stringify(['run', own(status.model, 'completed'), status.arrival, linked]);
  }
  return JSON.stringify(['cme', own(record, 'id')]);
}

export function impactState(snapshot, time) {
  if (own(snapshot, 'illustrativeCmes') !== true || !finite(time)) return null;
  const feeds = own(snapshot, 'feeds');
  const feed = own(feeds, 'cme');
  const records = own(feed, 'data');
  if (!Array.isArray(records) || !fresh(feed, 'cme', time)) return null;
  const cues = new Map();
  for (const record of records) {
    const start = own(record, 'start');
    if (!finite(start) || start > time) continue;
    const status = cmeStatus(record, feeds, time);
    if (!status.earthDirected) continue;
    const age = time - status.arrival;
    if (!(age >= 0 && age < IMPACT_SECONDS)) continue;
    const key = cueKey(record, status);
    const cue = cues.get(key);
    if (cue) cue.ids.push(own(record, 'id'));
    else cues.set(key, { key, arrival: status.arrival, age, shared: status.shared, ids: [own(record, 'id')] });
  }
  if (cues.size === 0) return null;
  const events = [...cues.values()];
  const age = Math.min(...events.map((e) => e.age));
  return {
    events,
    age,
    envelope: Math.min(1, age / 5) * Math.min(1, (IMPACT_SECONDS - age) / 30),
    remaining: Math.ceil(IMPACT_SECONDS - age),
  };
}

export function impactStrength(response) {
  if (own(response, 'valid') !== true) return null;
  const pressure = own(response, 'pressure');
  const bz = own(response, 'bz');
  if (!finite(pressure) || !finite(bz)) return null;
  return Math.min(1, 0.25 + Math.log(1 + Math.max(0, pressure)) * 0.2 + Math.max(0, -bz) * 0.012);
}
