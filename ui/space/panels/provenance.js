// What the observatory says about where each number comes from: one paragraph
// per feed of the snapshot and one for the quantities derived from them.
import { finite, own } from '../../shared/guards.js';
import { metric, sources, utc } from '../data/solar-data.js';
import { protonPressure, provenance, shue98 } from '../data/science.js';

// Samples further apart than this do not describe one moment of the wind.
const ALIGNMENT = 120;

// The time a snapshot shows: its selected time in history mode, else now.
export function snapshotTime(snapshot, now = Date.now() / 1000) {
  const selected = own(snapshot, 'selectedTime');
  return own(snapshot, 'live') === false && finite(selected) ? selected : now;
}

const text = (value) => (typeof value === 'string' && value !== '' ? value : null);

// One entry per feed: [heading, sample line, error or uncertainty line].
export function feedParagraphs(snapshot, now) {
  const feeds = own(snapshot, 'feeds');
  if (feeds === null || typeof feeds !== 'object' || Array.isArray(feeds)) return [];
  const rows = [];
  for (const key of Object.keys(feeds)) {
    const feed = own(feeds, key);
    if (feed === null || typeof feed !== 'object') continue;
    const p = provenance(feed, key, now);
    const source = text(own(feed, 'source')) ?? (Object.hasOwn(sources, key) ? sources[key] : key);
    const error = p.error === null || p.error === '' ? null : String(p.error);
    rows.push([`${p.classification} · ${source}`, `Sample: ${utc(p.sampleTime)} · Retrieved: ${utc(p.retrieved)}`, error ?? p.uncertainty]);
  }
  return rows;
}

// The pressure and the Shue boundary, only from samples of one moment.
export function derivedQuantities(snapshot, now) {
  const feeds = own(snapshot, 'feeds');
  const speed = metric(feeds, 'wind', 'speed', now);
  const density = metric(feeds, 'wind', 'density', now);
  const bz = metric(feeds, 'mag', 'bz', now);
  const pressure = speed.valid && density.valid && Math.abs(speed.t - density.t) <= ALIGNMENT ? protonPressure(density.value, speed.value) : null;
  const boundary = bz.valid && pressure !== null && Math.abs(bz.t - speed.t) <= ALIGNMENT ? shue98(bz.value, pressure, 0) : null;
  return { pressure, r0: boundary ? boundary.r0 : null };
}

export function derivedParagraph(snapshot, now) {
  const { pressure, r0 } = derivedQuantities(snapshot, now);
  const where = own(snapshot, 'archive') ? 'OMNI hourly near-Earth' : 'L1';
  return [
    `DERIVED · ${where} proton dynamic pressure: ${pressure === null ? 'Unavailable' : `${pressure.toFixed(2)} nPa`}`,
    `MODELLED · Shue 1998 subsolar boundary: ${r0 === null ? 'Unavailable' : `${r0.toFixed(2)} Earth radii`}`,
    'Proton-only pressure, no arrival-time correction. Numerical estimate only; existing field lines are illustrative.',
  ];
}

// Every paragraph of the list, each as its lines.
export function provenanceList(snapshot, now) {
  return [...feedParagraphs(snapshot, now), derivedParagraph(snapshot, now)];
}
