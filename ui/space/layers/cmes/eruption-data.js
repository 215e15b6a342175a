// The CMEs shown as a short eruption on the Sun: launched, analysed for a
// later reference time, but without a cloud to draw yet.
import { finite, own } from '../../../shared/guards.js';
import { cmeCatalog } from '../../data/cme-catalog.js';
import { simulateCme } from '../../data/cme-simulation.js';

export const MAX_ERUPTIONS = 8;
const DAY = 86400;

function eligible(record, time) {
  if (typeof own(record, 'id') !== 'string' || own(record, 'analysisUnavailable') === true) return false;
  const [start, referenceTime, speed, longitude, latitude, halfAngle] = ['start', 'referenceTime', 'speed', 'longitude', 'latitude', 'halfAngle'].map((k) => own(record, k));
  if (![start, referenceTime, speed, longitude, latitude, halfAngle].every(finite)) return false;
  if (!(start <= time && time < referenceTime && time - start < DAY && referenceTime > start)) return false;
  if (!(speed > 0 && speed <= 5000) || Math.abs(longitude) > 180 || Math.abs(latitude) > 90 || !(halfAngle > 0 && halfAngle <= 90)) return false;
  const updated = own(record, 'updated');
  if (finite(updated) && updated > time) return false;
  return simulateCme(record, time) === null;
}

// Up to eight {id, event, opacity} in catalog order.
export function eruptionEvents(snapshot, time) {
  if (own(snapshot, 'illustrativeCmes') !== true || !finite(time)) return [];
  const feed = own(own(snapshot, 'feeds'), 'cme');
  if (!cmeCatalog(feed, time).usable) return [];
  const out = [];
  for (const record of own(feed, 'data')) {
    if (out.length >= MAX_ERUPTIONS) break;
    if (!eligible(record, time)) continue;
    const opacity = Math.min(1, (time - record.start) / 30, (record.referenceTime - time) / 45);
    out.push({ id: record.id, event: record, opacity });
  }
  return out;
}
