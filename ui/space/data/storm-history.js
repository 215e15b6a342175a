// The bundled OMNI2 storms as snapshots of solar_state's shape.
import { finite, own } from '../../shared/guards.js';

const HOUR = 3600;
const THREE_HOURS = 14400;
// The credits the providers ask for, shown wherever a feed names its source.
const OMNI = 'OMNI data: NASA/GSFC Space Physics Data Facility OMNIWeb (public domain)';
const KP = 'Kp index: GFZ German Research Centre for Geosciences, Matzka et al. 2021, CC BY 4.0';

function dayStart(text) {
  const match = typeof text === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(text) : null;
  if (!match) return null;
  const [year, month, day] = match.slice(1).map(Number);
  const seconds = Date.UTC(year, month - 1, day) / 1000;
  const check = new Date(seconds * 1000);
  return check.getUTCMonth() === month - 1 && check.getUTCDate() === day ? seconds : null;
}

const pick = (row, keys) => Object.fromEntries(keys.map((key) => [key, finite(own(row, key)) ? row[key] : null]));

export function stormSnapshot(storm, time, retrieved) {
  const start = own(storm, 'start');
  const end = own(storm, 'end');
  if (!finite(time) || !finite(start) || !finite(end) || time < start || time > end) return null;
  const rows = (Array.isArray(own(storm, 'rows')) ? storm.rows : []).filter((row) => finite(own(row, 't')) && row.t <= time);
  const common = {
    checked: dayStart(retrieved),
    ageLimit: HOUR,
    replay: true,
    error: null,
    source: `${OMNI} · OMNI2 hourly near-Earth archive`,
    classification: 'OBSERVED hourly mean',
  };
  const kpRows = [];
  const kpSeen = new Set();
  for (const row of rows) {
    const kpT = own(row, 'kpT');
    if (!finite(kpT) || kpT > time || kpSeen.has(kpT)) continue;
    kpSeen.add(kpT);
    kpRows.push({ t: kpT, kp: finite(own(row, 'kp')) ? row.kp : null });
  }
  kpRows.sort((a, b) => a.t - b.t);
  return {
    archive: own(storm, 'name'),
    now: time,
    feeds: {
      wind: { ...common, data: rows.map((row) => pick(row, ['t', 'speed', 'density', 'temperature'])) },
      mag: { ...common, source: `${OMNI} · OMNI2 GSM hourly field`, data: rows.map((row) => pick(row, ['t', 'bx', 'by', 'bz', 'bt'])) },
      kp: {
        ...common,
        ageLimit: THREE_HOURS,
        kind: 'estimated3h',
        classification: 'DERIVED three-hour index',
        source: `${KP} · via NASA OMNI2`,
        data: kpRows,
      },
      dst: { ...common, classification: 'DERIVED hourly index', source: 'Dst not bundled: WDC Kyoto does not allow its redistribution', data: rows.map((row) => pick(row, ['t', 'dst'])) },
    },
  };
}

const STORM_ID = /^[a-z0-9]{1,32}$/;
const SHA256 = /^[0-9a-f]{64}$/;

// The storm of the archive file with that id, when the file and the storm have their shape; else null.
export function stormById(archive, id) {
  const storms = own(archive, 'storms');
  if (typeof id !== 'string' || !STORM_ID.test(id) || !Array.isArray(storms) || dayStart(own(archive, 'retrieved')) === null) return null;
  const storm = storms.find((s) => own(s, 'id') === id);
  if (!storm || typeof own(storm, 'name') !== 'string' || !finite(own(storm, 'start')) || !finite(own(storm, 'end'))) return null;
  if (storm.end < storm.start || !Array.isArray(own(storm, 'rows')) || !SHA256.test(String(own(storm, 'sourceSha256')))) return null;
  return storm;
}
