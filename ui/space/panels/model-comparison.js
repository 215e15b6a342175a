// The observatory's "Model vs observations" panel: the WSA-Enlil series at
// Earth beside the L1 wind, −24 h to +72 h around the selected clock.
import { finite, own } from '../../shared/guards.js';
import { fresh, utc } from '../data/solar-data.js';
import { element, subpanel } from '../../shared/dom.js';
import { snapshotTime } from './provenance.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, listen } from '../../shared/events.js';

const BEFORE = 86400;
const AFTER = 259200;
const WIDTH = 240;
const SVG = 'http://www.w3.org/2000/svg';
const QUANTITIES = [
  { key: 'speed', name: 'Speed', unit: 'km/s', max: 5000 },
  { key: 'density', name: 'Density', unit: 'cm⁻³', max: 1000 },
];
const MODEL_GAP = 1800;
const OBSERVED_GAP = 300;
const TEXT = {
  unavailable: 'Model unavailable or stale for this time.',
  model: 'MODELLED · NOAA WSA-Enlil at Earth',
  observed: 'OBSERVED · NOAA solar wind at L1',
  window: '−24 hours → +72 hours relative to the selected clock.',
  caveat:
    'These locations differ. No transport delay is applied. A matching feature does not prove the same CME caused it. Forecast issue time is not supplied by this endpoint; retrieval is not issuance. Historical mode uses only available archived snapshots.',
};

// [t, value] pairs of rows with a finite t in [from, to] and a plausible value, by time.
function series(rows, key, max, from, to) {
  if (!Array.isArray(rows)) return [];
  const out = [];
  for (const row of rows) {
    const t = own(row, 't');
    const value = own(row, key);
    if (!finite(t) || t < from || t > to || !finite(value) || value < 0 || value > max) continue;
    out.push([t, value]);
  }
  return out.sort((a, b) => a[0] - b[0]);
}

// The model and observed series around `time`, or null without a fresh model.
export function modelComparison(snapshot, time) {
  const feeds = own(snapshot, 'feeds');
  const enlil = own(feeds, 'enlil');
  if (!finite(time) || !fresh(enlil, 'enlil', time)) return null;
  const from = time - BEFORE;
  const to = time + AFTER;
  const data = own(enlil, 'data');
  const points = own(data, 'points');
  const wind = own(own(feeds, 'wind'), 'data');
  const issued = own(data, 'issued');
  const result = { retrieved: own(enlil, 'checked') ?? null, issued: finite(issued) ? issued : null, from, to };
  for (const { key, unit, max } of QUANTITIES) {
    result[key] = { model: series(points, key, max, from, to), observed: series(wind, key, max, from, time), unit };
  }
  return result;
}

// An SVG path in the 240 × 85 chart; a gap of more than `gap` seconds starts a new stroke.
export function seriesPath(rows, from, to, max, gap) {
  const parts = [];
  let previous = null;
  for (const [t, value] of rows) {
    if (t < from || t > to) continue;
    const x = ((t - from) / (to - from)) * WIDTH;
    const y = 75 - (value / max) * 70;
    parts.push(`${previous === null || t - previous > gap ? 'M' : 'L'}${x.toFixed(2)} ${y.toFixed(2)}`);
    previous = t;
  }
  return parts.join(' ');
}

const svg = (tag, attributes) => {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, String(value));
  return node;
};

function chart(comparison, { key, name }) {
  const { model, observed, unit } = comparison[key];
  const max = [...model, ...observed].reduce((m, [, v]) => Math.max(m, v), 1);
  const title = element('p', { className: 'space-chart-title', text: `${name} · ${unit}${model.length === 0 && observed.length === 0 ? ' · Unavailable' : ''}` });
  const figure = svg('svg', { viewBox: '0 0 240 85', role: 'img', 'aria-label': `${name} comparison; model dashed amber, L1 observations cyan`, class: 'space-chart' });
  figure.append(
    svg('line', { x1: 60, x2: 60, y1: 0, y2: 85, stroke: '#617583', 'stroke-width': 1 }),
    svg('path', { d: seriesPath(model, comparison.from, comparison.to, max, MODEL_GAP), fill: 'none', stroke: '#ffc884', 'stroke-width': 1.5, 'stroke-dasharray': '4 3', class: 'space-chart-model' }),
    svg('path', { d: seriesPath(observed, comparison.from, comparison.to, max, OBSERVED_GAP), fill: 'none', stroke: '#68dce9', 'stroke-width': 1.5, class: 'space-chart-observed' }),
  );
  return [title, figure, element('p', { className: 'note', text: `Scale: 0–${max.toFixed(1)}${unit} · gaps are not bridged` })];
}

// Builds the panel into box; dispose() removes its window listeners.
export function installModelComparison(box) {
  const section = subpanel(box, 'space-model-comparison', 'Model vs observations');
  const body = element('div', { className: 'space-comparison' });
  section.append(
    element('p', { className: 'note', text: TEXT.model }),
    element('p', { className: 'note', text: TEXT.observed }),
    element('p', { className: 'note', text: TEXT.window }),
    body,
    element('p', { className: 'note', text: TEXT.caveat }),
  );
  let snapshot = null;
  const render = () => {
    if (!section.open) return;
    const comparison = snapshot ? modelComparison(snapshot, snapshotTime(snapshot)) : null;
    if (!comparison) {
      body.replaceChildren(element('p', { className: 'space-panel-status', text: TEXT.unavailable }));
      return;
    }
    body.replaceChildren(
      element('p', { className: 'space-panel-status', text: `Model retrieved: ${utc(comparison.retrieved)} · Issue time unavailable` }),
      ...QUANTITIES.flatMap((q) => chart(comparison, q)),
    );
  };
  const unlisten = [
    listen(SOLAR_DATA, (e) => {
      snapshot = e.detail ?? null;
      render();
    }),
    listen(PULSE_SESSION_CLEARED, () => {
      snapshot = null;
      render();
    }),
  ];
  section.addEventListener('toggle', render);
  return { dispose: () => unlisten.forEach((remove) => remove()) };
}
