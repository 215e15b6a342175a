import { finite, own } from '../../shared/guards.js';
import { recent } from './solar-data.js';
// The illustrative cone position of a CME from its latest catalog analysis.

export const SIMULATION_NOTICE = 'Illustrative position based on actual data — not a measured trajectory.';
export const SIMULATION_DETAILS = 'Blue clouds follow the latest NASA launch speed and direction. Earth-directed clouds with a compatible cone use monotonic visual interpolation to the published ETA at the magnetopause. This is not a measured trajectory or MHD solution. Direction, half-width and source ETA remain unchanged; no drag or CME interactions are inferred.';

const AU_KM = 149597870.7;
// An analysis older than a week no longer describes where the cloud is.
const MAX_SPAN = 604800;
const LAUNCH_AU = 0.1;
const CONE_TOLERANCE = 0.00005;
const ANALYSIS_KEYS = ['referenceTime', 'speed', 'longitude', 'latitude', 'halfAngle'];


function usable(row, start, time) {
  const [referenceTime, speed, longitude, latitude, halfAngle] = ANALYSIS_KEYS.map((key) => own(row, key));
  if (![referenceTime, speed, longitude, latitude, halfAngle].every(finite)) return false;
  if (!(speed > 0 && speed <= 5000) || Math.abs(longitude) > 180 || Math.abs(latitude) > 90) return false;
  if (!(halfAngle > 0 && halfAngle <= 90)) return false;
  if (referenceTime < start || referenceTime > time) return false;
  const updated = own(row, 'updated');
  return !(finite(updated) && updated > time);
}

function samplesOf(record, candidates, time) {
  const start = own(record, 'start');
  if (!recent(start, time, MAX_SPAN, 0)) return [];
  const seen = new Set();
  const out = [];
  for (const row of candidates) {
    if (!usable(row, start, time)) continue;
    const key = [...ANALYSIS_KEYS, 'updated'].map((k) => String(own(row, k))).join('|');
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(row);
  }
  return out;
}

export function cmeAnalysisSamples(record, time) {
  const analyses = own(record, 'analyses');
  return samplesOf(record, Array.isArray(analyses) ? analyses : [record], time);
}

export function simulateCme(record, time) {
  const ownAnalysis = ANALYSIS_KEYS.some((key) => own(record, key) !== undefined && own(record, key) !== null);
  const analyses = own(record, 'analyses');
  const candidates = ownAnalysis && own(record, 'analysisUnavailable') !== true ? [record] : (Array.isArray(analyses) ? analyses : []);
  const samples = samplesOf(record, candidates, time);
  if (samples.length === 0) return null;
  const order = (row) => (finite(own(row, 'updated')) ? row.updated : row.referenceTime);
  let sample = samples[0];
  for (const row of samples) if (order(row) > order(sample)) sample = row;
  const rad = Math.PI / 180;
  const lon = sample.longitude * rad;
  const lat = sample.latitude * rad;
  const width = sample.halfAngle * rad;
  const separation = Math.acos(Math.min(1, Math.max(-1, Math.cos(lat) * Math.cos(lon))));
  const updated = own(sample, 'updated');
  return {
    distance: LAUNCH_AU + (time - sample.referenceTime) * sample.speed / AU_KM,
    lon,
    lat,
    width,
    speed: sample.speed,
    updated: finite(updated) ? updated : null,
    referenceTime: sample.referenceTime,
    coneMiss: separation > width + CONE_TOLERANCE,
    analysisCount: 1,
    directionSample: sample,
    illustrative: true,
  };
}
