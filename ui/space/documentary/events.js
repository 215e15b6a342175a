// Turns successive dashboard snapshots into announcements of new space-weather
// events, and of changes to known ones only when the change is meaningful.
import { finite, own } from '../../shared/guards.js';
import { failed, fresh, metric, recent } from '../data/solar-data.js';
import { cmeStatus } from '../data/solar-history.js';
import { auroraStatus, decodeAurora } from '../data/aurora-data.js';

export const eventPolicy = Object.freeze({
  maxRecords: 256,
  maxQueue: 20,
  maxDelay: 21600,
  revisionSpeed: 100,
  revisionAngle: 10,
  arrivalShift: 1800,
  cooldown: 600,
});

const FAMILIES = new Set(['flare', 'cme', 'storm', 'holesLocal', 'holes', 'holesHv', 'aurora', 'wind']);
const HOLE_FAMILIES = ['holesLocal', 'holes', 'holesHv'];
const HOLE_SOURCES = { holesLocal: 'CV Pulse image analysis', holes: 'HEK / Vorstal', holesHv: 'Helioviewer catalogue' };
const isHoles = (family) => HOLE_FAMILIES.includes(family);

const rowsOf = (feeds, key) => {
  const data = own(own(feeds, key), 'data');
  return Array.isArray(data) ? data : [];
};
const text = (value) => (typeof value === 'string' && value !== '' ? value : null);
const number = (value) => (finite(value) ? value : null);

function flares(feeds, now) {
  if (!fresh(own(feeds, 'flare'), 'flare', now)) return [];
  const out = [];
  for (const row of rowsOf(feeds, 'flare')) {
    const id = text(own(row, 'id'));
    const flareClass = text(own(row, 'class'));
    const t = own(row, 't');
    if (!id || !flareClass || !/^[MX]\d+(\.\d+)?$/.test(flareClass) || !recent(t, now, 86400)) continue;
    const location = text(own(row, 'location'));
    out.push({
      id: `flare:${id}`,
      family: 'flare',
      at: t,
      version: t,
      subject: 'sun',
      priority: flareClass[0] === 'X' ? 4 : 3,
      kind: 'NEW EVENT',
      title: `${flareClass} solar flare`,
      details: { class: flareClass, location },
      source: 'NASA DONKI',
      text:
        `NASA lists a ${flareClass} flare at this observation time. Flare class describes X-ray intensity, not a prediction of a geomagnetic storm. ` +
        (location ? 'The catalogue supplies a solar location; this camera uses a whole-Sun view.' : 'The source location is unavailable; no exact eruption site is inferred.'),
    });
  }
  return out;
}

function cmes(feeds, now) {
  if (!fresh(own(feeds, 'cme'), 'cme', now)) return [];
  const out = [];
  for (const row of rowsOf(feeds, 'cme')) {
    const id = text(own(row, 'id'));
    const start = own(row, 'start');
    if (!id || !recent(start, now, 604800)) continue;
    const status = cmeStatus(row, feeds, now);
    const completed = own(status.model, 'completed');
    const updated = own(row, 'updated');
    const version = Math.max(finite(updated) ? updated : start, finite(completed) ? completed : -Infinity);
    const arrival = number(status.arrival);
    const speed = number(own(row, 'speed'));
    const forecast = arrival !== null;
    out.push({
      id: `cme:${id}`,
      family: 'cme',
      at: start,
      version,
      subject: 'cme',
      priority: forecast || (speed !== null && speed >= 1000) ? 3 : 2,
      kind: forecast ? 'FORECAST' : 'NEW EVENT',
      title: forecast ? 'CME with an Earth-arrival forecast' : 'A catalogued solar eruption',
      details: {
        speed,
        longitude: number(own(row, 'longitude')),
        latitude: number(own(row, 'latitude')),
        width: number(own(row, 'halfAngle')),
        arrival,
        model: text(own(status.model, 'id')),
      },
      source: 'NASA DONKI / WSA-Enlil',
      text:
        'This catalogue entry describes a cloud of solar plasma and magnetic field. ' +
        (forecast
          ? 'An Earth-arrival forecast is available; it is not an observed impact.'
          : 'No current Earth-arrival time is available. That alone does not establish that the CME will miss Earth.') +
        ' The animated cloud is illustrative, not a measured trajectory.',
    });
  }
  return out;
}

function storm(feeds, now) {
  const entry = own(feeds, 'scales');
  if (!fresh(entry, 'scales', now)) return [];
  const data = own(entry, 'data');
  const g = own(data, 'g');
  const t = own(data, 't');
  if (!Number.isInteger(g) || g < 0 || g > 5 || !finite(t)) return [];
  return [{
    id: 'storm:earth',
    family: 'storm',
    at: t,
    version: t,
    subject: 'earth',
    priority: g >= 4 ? 4 : g === 3 ? 3 : 2,
    kind: 'LIVE OBSERVATION',
    title: g === 0 ? 'Geomagnetic conditions have eased' : `G${g} geomagnetic conditions`,
    details: { g },
    source: 'NOAA SWPC',
    text: `NOAA reports G${g}. This scale describes geomagnetic conditions, not the energy of one solar eruption. Local effects and auroral visibility depend on location and observing conditions.`,
  }];
}

function holes(feeds, now) {
  const family = HOLE_FAMILIES.find((key) => {
    const entry = own(feeds, key);
    return entry !== undefined && !failed(entry) && recent(own(entry, 'checked'), now, 7200);
  });
  if (!family) return [];
  const out = [];
  for (const row of rowsOf(feeds, family)) {
    const id = text(own(row, 'id'));
    const t = own(row, 't');
    if (!id || !recent(t, now, 21600)) continue;
    const polarity = own(row, 'polarity');
    out.push({
      id: `${family}:${id}`,
      family,
      at: t,
      version: t,
      subject: 'holes',
      priority: 2,
      kind: 'LIVE UPDATE',
      title: 'A recent coronal-hole analysis',
      details: { area: number(own(row, 'area')), polarity: typeof polarity === 'string' || finite(polarity) ? polarity : null },
      source: HOLE_SOURCES[family],
      text: 'A dark coronal region has been identified in the available observations. A detected boundary is an analysis result, not proof of a future storm. Visibility and confidence are limited to the supplied observation.',
    });
  }
  return out;
}

// The area-weighted fraction of grid cells at 50 or more: each latitude row
// (row 0 at −90°) counts with the cosine of its latitude.
export function auroraCoverage(grid) {
  let covered = 0;
  let total = 0;
  for (let row = 0; row < 181; row += 1) {
    const weight = Math.cos(((row - 90) * Math.PI) / 180);
    let count = 0;
    for (let column = 0; column < 360; column += 1) if (grid[row * 360 + column] >= 50) count += 1;
    covered += weight * count;
    total += weight * 360;
  }
  return total > 0 ? covered / total : 0;
}

function aurora(feeds, now, live, cache) {
  const entry = own(feeds, 'aurora');
  const data = own(entry, 'data');
  const status = auroraStatus(entry, now, live);
  if (!own(status, 'available') || own(status, 'stale')) return [];
  const grid = own(data, 'grid');
  let coverage;
  if (cache && typeof grid === 'string' && cache.grid === grid) coverage = cache.coverage;
  else {
    const cells = decodeAurora(data);
    if (!cells) return [];
    coverage = auroraCoverage(cells);
    if (cache && typeof grid === 'string') Object.assign(cache, { grid, coverage });
  }
  const t = own(data, 't');
  return [{
    id: 'aurora:ovation',
    family: 'aurora',
    at: t,
    version: t,
    subject: 'aurora',
    priority: 2,
    kind: 'FORECAST',
    title: 'The auroral forecast has changed',
    details: { coverage },
    source: 'NOAA OVATION',
    text: 'A newer OVATION forecast changes the extent of high-valued cells on the published map. This is a model update, not a report of auroras observed from the ground. Clouds, daylight and viewing location still matter.',
  }];
}

function wind(feeds, now) {
  const speed = metric(feeds, 'wind', 'speed', now);
  const bz = metric(feeds, 'mag', 'bz', now);
  if (!speed.valid || !bz.valid) return [];
  const t = Math.min(speed.t, bz.t);
  return [{
    id: 'wind:l1',
    family: 'wind',
    at: t,
    version: t,
    subject: 'earth',
    priority: 2,
    kind: 'LIVE OBSERVATION',
    title: 'Conditions upstream of Earth',
    details: { speed: speed.value, bz: bz.value },
    source: 'NOAA L1 observations',
    text: 'These measurements sample the solar wind near the L1 region, upstream of Earth. They are not a tracked position of a particular CME. A southward magnetic field can favour energy transfer into the magnetosphere.',
  }];
}

// Candidate event records of a snapshot; none in history mode. `cache` keeps
// the aurora coverage of the last grid so that each grid is measured once.
export function eventCandidates(snapshot, now, cache = null) {
  if (own(snapshot, 'live') === false) return [];
  const feeds = own(snapshot, 'feeds');
  if (feeds === null || typeof feeds !== 'object') return [];
  const out = [];
  for (const family of [flares, cmes, storm, holes, wind]) {
    try {
      out.push(...family(feeds, now));
    } catch {
      // A feed that cannot be read yields no events.
    }
  }
  try {
    out.push(...aurora(feeds, now, true, cache));
  } catch {
    // as above
  }
  return out;
}

const changed = (a, b, limit) => finite(a) && finite(b) && Math.abs(b - a) >= limit;
const detail = (record, key) => own(own(record, 'details'), key);

function arrivalMoved(a, b, shift) {
  const before = finite(a);
  const after = finite(b);
  if (before !== after) return true;
  return before && Math.abs(b - a) >= shift;
}

// Whether a change between two records of one event is worth announcing.
export function meaningful(old, next, policy = eventPolicy) {
  const d = (key) => [detail(old, key), detail(next, key)];
  const family = own(next, 'family');
  switch (family) {
    case 'cme': {
      const angle = policy.revisionAngle;
      return (
        changed(...d('speed'), policy.revisionSpeed) ||
        changed(...d('longitude'), angle) ||
        changed(...d('latitude'), angle) ||
        changed(...d('width'), angle) ||
        arrivalMoved(...d('arrival'), policy.arrivalShift)
      );
    }
    case 'storm': {
      const [a, b] = d('g');
      return finite(a) && finite(b) && a !== b;
    }
    case 'wind': {
      const [s0, s1] = d('speed');
      const [b0, b1] = d('bz');
      if (changed(s0, s1, 120)) return true;
      return finite(b0) && finite(b1) && ((b0 >= 0 && b1 <= -8) || (b0 <= -8 && b1 >= 0));
    }
    case 'flare': {
      const [a, b] = d('class');
      return typeof a === 'string' && typeof b === 'string' && a !== b;
    }
    case 'aurora': {
      const [a, b] = d('coverage');
      return changed(a, b, Math.max(0.0001, 0.35 * (finite(a) ? a : 0)));
    }
    default: {
      if (!isHoles(family)) return false;
      const [a, b] = d('area');
      const [p0, p1] = d('polarity');
      return changed(a, b, Math.max(100, 0.3 * (finite(a) ? a : 0))) || (p0 !== null && p0 !== undefined && p1 !== null && p1 !== undefined && p0 !== p1);
    }
  }
}

const iso = (seconds) => new Date(seconds * 1000).toISOString();

// The sentences that say what changed between two records of one event.
export function describeRevision(old, next) {
  const d = (key) => [detail(old, key), detail(next, key)];
  const both = (a, b) => finite(a) && finite(b);
  const sentences = [];
  switch (own(next, 'family')) {
    case 'cme': {
      for (const [key, label, unit] of [['speed', 'Launch speed', ' km/s'], ['longitude', 'Longitude', '°'], ['latitude', 'Latitude', '°'], ['width', 'Half-width', '°']]) {
        const [a, b] = d(key);
        if (both(a, b) && a !== b) sentences.push(`${label}: ${a} → ${b}${unit}.`);
      }
      const [a, b] = d('arrival');
      if (finite(a) && !finite(b)) {
        sentences.push('The latest analysis no longer supplies the previous Earth-arrival forecast. This reduces the available forecast information; it does not by itself confirm a miss.');
      } else if (finite(b) && a !== b) {
        sentences.push(`Earth-arrival forecast: ${finite(a) ? iso(a) : 'previously unavailable'} → ${iso(b)}. Arrival remains unconfirmed.`);
      }
      break;
    }
    case 'storm': {
      const [a, b] = d('g');
      if (both(a, b) && a !== b) sentences.push(`NOAA level: G${a} → G${b}.`);
      break;
    }
    case 'wind': {
      const [s0, s1] = d('speed');
      const [b0, b1] = d('bz');
      if (both(s0, s1) && both(b0, b1) && (s0 !== s1 || b0 !== b1)) {
        sentences.push(`L1 speed: ${Math.round(s0)} → ${Math.round(s1)} km/s; Bz: ${b0.toFixed(1)} → ${b1.toFixed(1)} nT. The change is observed here; no causal link to a named CME is assumed.`);
      }
      break;
    }
    case 'flare': {
      const [a, b] = d('class');
      if (typeof a === 'string' && typeof b === 'string' && a !== b) sentences.push(`Catalogue flare class: ${a} → ${b}. The source does not explain the reason for this revision.`);
      break;
    }
    case 'aurora': {
      const [a, b] = d('coverage');
      if (both(a, b)) {
        sentences.push(`Area-weighted fraction of the global grid at values ≥50: ${(a * 100).toFixed(2)}% → ${(b * 100).toFixed(2)}%. This is a derived comparison of compatible OVATION grids, not measured ground visibility.`);
      }
      break;
    }
    default:
      break;
  }
  return sentences.length ? sentences.join(' ') : 'The source has revised its analysis. The reason for the revision is not supplied.';
}

// A stored record back from local storage, with only the members of a record.
function storedRecord(value) {
  const id = own(value, 'id');
  const family = own(value, 'family');
  if (typeof id !== 'string' || typeof family !== 'string' || !FAMILIES.has(family)) return null;
  const version = own(value, 'version');
  const announced = own(value, 'announced');
  if (!finite(version) || !finite(announced)) return null;
  const details = {};
  const source = own(value, 'details');
  if (source !== null && typeof source === 'object') {
    for (const key of Object.keys(source)) {
      const v = source[key];
      if (v === null || typeof v === 'string' || finite(v)) details[key] = v;
    }
  }
  const str = (key) => (typeof own(value, key) === 'string' ? value[key] : '');
  const priority = own(value, 'priority');
  return {
    id,
    family,
    at: number(own(value, 'at')),
    version,
    subject: str('subject'),
    priority: finite(priority) ? priority : 2,
    kind: str('kind'),
    title: str('title'),
    details,
    source: str('source'),
    text: str('text'),
    announced,
  };
}

function arrivalChanged(old, next) {
  const a = detail(old, 'arrival');
  const b = detail(next, 'arrival');
  return (finite(a) ? a : null) !== (finite(b) ? b : null);
}

export class EventLedger {
  constructor(stored = null, policy = {}) {
    this.policy = { ...eventPolicy, ...policy };
    this.records = new Map();
    this.families = new Set();
    this.aurora = { grid: null, coverage: 0 };
    const records = own(stored, 'records');
    if (Array.isArray(records)) {
      for (const value of records.slice(-this.policy.maxRecords)) {
        const record = storedRecord(value);
        if (record) {
          this.records.delete(record.id);
          this.records.set(record.id, record);
        }
      }
    }
    const families = own(stored, 'families');
    if (Array.isArray(families)) for (const f of families) if (typeof f === 'string' && FAMILIES.has(f)) this.families.add(f);
  }

  // The announcements of one snapshot at a wall-clock time, highest priority first.
  ingest(snapshot, now) {
    const known = new Set(this.families);
    const seen = new Set();
    const out = [];
    for (const candidate of eventCandidates(snapshot, now, this.aurora)) {
      seen.add(candidate.family);
      const record = this.records.get(candidate.id);
      if (record && candidate.version < record.version) continue;
      if (!record) {
        this.records.set(candidate.id, { ...candidate, announced: now });
        if (!known.has(candidate.family)) continue;
        const event = { ...candidate };
        if (now - candidate.at > this.policy.maxDelay) {
          event.kind = 'LIVE UPDATE';
          event.title = 'Newly published catalogue entry';
          event.text = `This event was first observed earlier; it is not a new eruption happening now. ${candidate.text}`;
        }
        out.push(event);
        continue;
      }
      if (!meaningful(record, candidate, this.policy) || now - record.announced < this.policy.cooldown) continue;
      out.push({
        ...candidate,
        kind: candidate.family === 'cme' && arrivalChanged(record, candidate) ? 'FORECAST' : 'LIVE UPDATE',
        text: `${describeRevision(record, candidate)} ${candidate.text}`,
        previous: record.details,
      });
      this.records.delete(candidate.id);
      this.records.set(candidate.id, { ...candidate, announced: now });
    }
    if (own(snapshot, 'live') !== false) {
      const feeds = own(snapshot, 'feeds');
      for (const family of ['flare', 'cme']) if (fresh(own(feeds, family), family, now)) seen.add(family);
    }
    for (const family of seen) this.families.add(family);
    for (const id of this.records.keys()) {
      if (this.records.size <= this.policy.maxRecords) break;
      this.records.delete(id);
    }
    return out.sort((a, b) => b.priority - a.priority);
  }

  save() {
    return { records: [...this.records.values()], families: [...this.families] };
  }
}
