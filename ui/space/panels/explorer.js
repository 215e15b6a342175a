// The observatory's "Events & comparison" panel: measurements pinned at one
// time beside those of another, and the catalogue events as a time list.
import { finite, own } from '../../shared/guards.js';
import { metric, utc } from '../data/solar-data.js';
import { element, subpanel } from '../../shared/dom.js';
import { snapshotTime } from './provenance.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, SPACE_TIME, listen, send } from '../../shared/events.js';
import { CARDS } from './dashboard-lines.js';

const MAX_EVENTS = 50;
// The dashboard's cards that the comparison lists, in this order.
const QUANTITIES = ['speed', 'density', 'temperature', 'bz', 'bt', 'kp'].map((key) => CARDS.find((card) => card.key === key));
const TEXT = {
  note: 'Chronology is not proof that events caused one another.',
  noPin: 'Select a historical time and pin it, then choose another time. Missing values remain unavailable.',
  basis: 'Observed samples / Kp estimates; not modelled CME causality.',
  noEvents: 'No catalog events available at this time.',
};

// The six measurements at time t; an invalid one is null.
export function measurements(snapshot, t) {
  const feeds = own(snapshot, 'feeds');
  const values = {};
  for (const { key, feed } of QUANTITIES) {
    const m = metric(feeds, feed, key, t);
    values[key] = m.valid ? m.value : null;
  }
  return values;
}

// The comparison box's lines for a pin ({time, values}) and the current measurements.
export function comparisonLines(pin, current) {
  if (!pin) return [TEXT.noPin];
  const shown = (value) => (value === null ? 'unavailable' : String(value));
  return [
    `PINNED ${utc(pin.time)}`,
    `CURRENT ${utc(current.time)}`,
    ...QUANTITIES.map(({ key, unit }) => `${key}: ${shown(pin.values[key])} → ${shown(current.values[key])} ${unit}`.trimEnd()),
    TEXT.basis,
  ];
}

const rows = (feeds, key) => {
  const data = own(own(feeds, key), 'data');
  return Array.isArray(data) ? data : [];
};
const label = (value, fallback) => (typeof value === 'string' && value !== '' ? value : finite(value) ? String(value) : fallback);

// CME, flare and model rows with finite times, newest first, at most 50.
export function eventRows(snapshot) {
  const feeds = own(snapshot, 'feeds');
  const events = [];
  for (const record of rows(feeds, 'cme')) {
    const time = own(record, 'start');
    if (finite(time)) events.push({ kind: 'DERIVED CATALOG', title: `CME detection · ${label(own(record, 'id'), 'Unknown ID')}`, time });
  }
  for (const flare of rows(feeds, 'flare')) {
    const time = own(flare, 't');
    if (finite(time)) events.push({ kind: 'OBSERVED CATALOG', title: `Flare · ${label(own(flare, 'class'), 'unknown class')}`, time });
  }
  for (const model of rows(feeds, 'models')) {
    const time = own(model, 'completed');
    if (finite(time)) events.push({ kind: 'MODELLED', title: 'WSA-Enlil model issue', time });
  }
  return events.sort((a, b) => b.time - a.time).slice(0, MAX_EVENTS);
}

// Builds the panel into box; dispose() removes its window listeners.
export function installExplorer(box) {
  const section = subpanel(box, 'space-explorer', 'Events & comparison');
  const pinButton = element('button', { id: 'space-pin', type: 'button', text: 'Pin measurements for comparison' });
  const comparison = element('div', { id: 'space-comparison', className: 'space-lines' });
  const list = element('div', { id: 'space-events', className: 'space-events' });
  section.append(element('p', { className: 'note', text: TEXT.note }), pinButton, comparison, list);

  let snapshot = null;
  let pin = null;
  const current = () => {
    const time = snapshotTime(snapshot);
    return { time, values: measurements(snapshot, time) };
  };
  const renderComparison = () => {
    comparison.replaceChildren(...comparisonLines(pin, current()).map((line) => element('span', { text: line })));
  };
  const renderEvents = () => {
    if (!section.open) return;
    const events = eventRows(snapshot);
    if (events.length === 0) {
      list.replaceChildren(element('p', { className: 'note', text: TEXT.noEvents }));
      return;
    }
    list.replaceChildren(
      ...events.map(({ kind, title, time }) => {
        const button = element('button', { type: 'button', text: `${kind} · ${title} · ${utc(time)}` });
        button.addEventListener('click', () => send(SPACE_TIME, time));
        return button;
      }),
    );
  };
  const render = () => {
    renderComparison();
    renderEvents();
  };
  pinButton.addEventListener('click', () => {
    pin = current();
    renderComparison();
  });
  const unlisten = [
    listen(SOLAR_DATA, (e) => {
      snapshot = e.detail ?? null;
      render();
    }),
    listen(PULSE_SESSION_CLEARED, () => {
      snapshot = null;
      pin = null;
      render();
    }),
  ];
  section.addEventListener('toggle', render);
  render();
  return { dispose: () => unlisten.forEach((remove) => remove()) };
}
