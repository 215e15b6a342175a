// The texts of the coronal holes: the section's status line, the badge and
// the information box of one hole. They touch no page.
import { finite, own } from '../../../shared/guards.js';
import { failed, utc } from '../../data/solar-data.js';

// Older than this (hours), a contour is rotation-projected rather than observed.
const PROJECTED_AFTER_HOURS = 0.02;

const text = (value) => (typeof value === 'string' && value !== '' ? value : null);
const hoursText = (hours) => (finite(hours) ? hours.toFixed(1) : 'unavailable');
const numberText = (value) => new Intl.NumberFormat('en-GB').format(value);

// Status line of the section after a reselection.
export function holeStatus({ drawn, rejected, time, localEntry }) {
  let line = 'No usable boundaries available. Local analysis may still be running. This does not mean no coronal holes exist.';
  if (drawn.length > 0) {
    const newest = Math.max(...drawn.map((hole) => own(hole.row, 't')));
    const hours = (time - newest) / 3600;
    const kind = own(drawn[0].row, 'classification') === 'inferred' ? ' locally inferred contours' : ' observed catalog contours';
    line = `${drawn.length}${kind} · ${utc(newest)} · Age ${hoursText(hours)} h · ${hours > PROJECTED_AFTER_HOURS ? 'Rotation-projected, not a current observation.' : 'Observation time.'}`;
  }
  if (failed(localEntry)) line += ` Local update unavailable; last reliable boundaries retained. ${String(own(localEntry, 'error'))}`;
  if (rejected > 0) line += ' Some contours cannot be projected reliably.';
  return line;
}

// Badge text, or null when no hole is drawn.
export function holeBadge(drawn, time, selected) {
  if (selected === 0) return null;
  if (drawn.length === 0) return 'Coronal-hole observations unavailable';
  const newest = Math.max(...drawn.map((hole) => own(hole.row, 't')));
  const hours = (time - newest) / 3600;
  const projected = hours > PROJECTED_AFTER_HOURS;
  const inferred = own(drawn[0].row, 'classification') === 'inferred';
  const kind = inferred ? (projected ? 'Inferred · rotation-projected' : 'Inferred boundary') : projected ? 'Rotation-projected' : 'Observed boundaries';
  return `Coronal holes · ${hoursText(hours)} h old · ${kind} · Far side unobserved`;
}

// Title and text of the information box for one hole row at a selected time.
export function holeInfo(row, time) {
  const id = String(own(row, 'id'));
  const inferred = own(row, 'classification') === 'inferred';
  const t = own(row, 't');
  const hours = (time - t) / 3600;
  const lines = [];
  const confidence = text(own(row, 'confidence')) ?? 'unavailable';
  lines.push(`${inferred ? `INFERRED · ${confidence}` : 'OBSERVED CATALOG BOUNDARY'} · ${text(own(row, 'source')) ?? 'source unavailable'} · ${text(own(row, 'channel')) ?? 'channel unavailable'}`);
  lines.push(`Observation: ${utc(t)} · Age ${hoursText(hours)} h`);
  const lon = own(row, 'longitude');
  const lat = own(row, 'latitude');
  lines.push(`Longitude / latitude at observation: ${finite(lon) && finite(lat) ? `${lon.toFixed(1)}° / ${lat.toFixed(1)}` : 'unavailable'}° Stonyhurst`);
  const area = own(row, 'area');
  lines.push(`Area: ${finite(area) ? `${numberText(area)} ${text(own(row, 'areaUnit')) ?? '(unit unavailable)'}` : 'unavailable'}`);
  if (inferred) {
    const coverage = own(row, 'magneticCoverage');
    const imbalance = own(row, 'magneticImbalance');
    lines.push(
      `Magnetic polarity: ${text(own(row, 'polarity')) ?? 'Unavailable'} · Usable coverage: ${finite(coverage) ? `${Math.round(coverage * 100)}%` : 'Unavailable'}`,
    );
    lines.push(`Radial flux imbalance: ${finite(imbalance) ? imbalance.toFixed(3) : 'Unavailable'} · HMI observation: ${utc(own(row, 'magneticTime'))}`);
    const note = text(own(row, 'confidenceNote'));
    if (note) lines.push(note);
  }
  lines.push(
    (hours > PROJECTED_AFTER_HOURS ? 'ROTATION-PROJECTED from the observation; current shape and persistence are not measured.' : 'Boundary at observation time.') +
      (own(row, 'clipped') === true ? ' Source contour is clipped at the observed limb.' : '') +
      ' Far side is unobserved; no new holes are generated. NOAA map is a separate daily forecaster analysis.',
  );
  return { title: `Coronal Hole · ${id}`, text: lines.join('\n') };
}
