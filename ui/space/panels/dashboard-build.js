// The dashboard's DOM: the panel, its cards and lists, the camera buttons and
// the timeline with its clock. It draws nothing and listens to nothing of the
// view; the dashboard wires what it returns.
import { element } from '../../shared/dom.js';
import { CARDS, G_LEGEND, SLIDER_MINUTES, DATE_MAX, DATE_MIN, clockInputValue } from './dashboard-lines.js';

export const RATES = [1, 60, 120, 3600, 86400];
const RATE_LABELS = new Map([[1, 'Real time'], [60, '1 minute / s'], [120, '2 minutes / s'], [3600, '1 hour / s'], [86400, '1 day / s']]);
const SVG = 'http://www.w3.org/2000/svg';
const FOCUSES = [
  ['overview', 'Overview'],
  ['sun', 'Sun'],
  ['earth', 'Earth'],
  ['moon', 'Moon'],
  ['pulse', 'Back to Pulse'],
];

function button(id, text, className) {
  const b = element('button', { id, className, text });
  b.type = 'button';
  return b;
}

export function details(summary, className, ...children) {
  return element('details', { className }, element('summary', { text: summary }), ...children);
}

// Builds the panel into root; addToClock(clock) places the storm choice into
// the clock row before the catalog notice and returns what it gives back.
export function buildDashboard(root, addToClock) {
  const panel = element('section', { id: 'solar-panel', className: 'solar-panel' });
  panel.setAttribute('aria-label', 'Solar Space Live');
  panel.hidden = true;

  const title = element('h2', { id: 'solar-title', text: 'Space weather, live.' });
  const heading = element(
    'header',
    { className: 'solar-heading' },
    // Not a paragraph: the observatory rewrites the heading's one paragraph with the scale.
    element('div', { className: 'eyebrow', text: 'CV PULSE / SOLAR SPACE' }),
    title,
    element('p', { text: 'NOAA / NASA observations · illustrative scene · distances and Sun size compressed' }),
  );

  const metricsBox = element('div', { id: 'solar-metrics', className: 'solar-metrics' });
  const cards = CARDS.map((card) => {
    const label = element('span', { className: 'solar-card-label', text: card.label });
    const value = element('strong', { className: 'solar-card-value', text: '—' });
    const arrow = element('span', { className: 'solar-card-arrow' });
    arrow.setAttribute('aria-hidden', 'true');
    const svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 180 26');
    svg.setAttribute('width', '180');
    svg.setAttribute('height', '26');
    svg.setAttribute('class', 'solar-trend');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG, 'path');
    svg.append(path);
    const note = element('small', { className: 'solar-card-note' });
    const box = element('div', { className: 'solar-card stale' }, label, element('div', { className: 'solar-card-reading' }, value, arrow), svg, note);
    box.dataset.metric = `${card.feed}.${card.key}`;
    metricsBox.append(box);
    return { card, box, label, value, arrow, path, note };
  });

  const gText = element('p', { id: 'solar-g', className: 'solar-g' });
  const legend = element('ol', { className: 'g-scale' });
  legend.dataset.current = 'unknown';
  const legendItems = G_LEGEND.map((text) => {
    const li = element('li', { text });
    legend.append(li);
    return li;
  });
  const summaryLine = element('p', { id: 'solar-summary', className: 'solar-summary' });

  const left = element('div', { className: 'solar-left space-panel' }, heading, metricsBox, gText, legend, summaryLine);

  const xray = element('p', { id: 'solar-xray' });
  const flares = element('div', { id: 'solar-flares', className: 'solar-list' });
  const regions = element('div', { id: 'solar-regions', className: 'solar-list' });
  const regionsSection = details('Observed solar regions · NOAA', 'solar-regions-section', regions);
  const activity = details('Solar activity · GOES / flares', 'solar-activity', xray, element('h3', { text: 'Recent flares · NASA' }), flares, regionsSection);
  activity.open = true;
  const cmes = element('div', { id: 'solar-cmes', className: 'solar-list' });
  const journey = element('section', { className: 'solar-journey' }, element('h3', { text: 'CME journey · WSA-Enlil estimates' }), cmes);
  const right = element('div', { className: 'solar-right space-panel' }, activity, journey);

  const sourceLine = element('p', { id: 'solar-source-status' });
  const moonText = element('p', { id: 'solar-moon-phase' });
  const bottom = element('div', { className: 'solar-bottom space-panel' }, sourceLine, moonText, element('p', { className: 'solar-hint', text: 'Drag to orbit · Right-drag to pan · Scroll to zoom' }));

  const navigation = FOCUSES.map(([focus, text]) => {
    const b = button(undefined, text);
    b.dataset.focus = focus;
    b.setAttribute('aria-pressed', 'false');
    return b;
  });
  const tools = element('nav', { className: 'solar-tools' }, ...navigation);
  tools.setAttribute('aria-label', 'Space view camera');

  const simulationBox = element('input', { id: 'solar-cme-simulation' });
  simulationBox.type = 'checkbox';
  simulationBox.checked = true;
  const warning = element('p', { id: 'simulation-warning', className: 'simulation-warning' });
  const rangeTitle = element('strong', { className: 'solar-range-title', text: 'Last 7 days · CME replay' });
  const liveButton = button('solar-live', 'LIVE', 'solar-live');
  const playButton = button('solar-play', 'Play');
  playButton.setAttribute('aria-pressed', 'false');
  const timeText = element('output', { id: 'solar-time' });
  const slider = element('input', { id: 'solar-history' });
  slider.type = 'range';
  slider.min = '0';
  slider.max = String(SLIDER_MINUTES);
  slider.step = '1';
  slider.value = String(SLIDER_MINUTES);
  slider.setAttribute('aria-label', 'Selected time, last seven days');
  const rangeStart = element('span', { text: '7 days ago' });
  const rangeEnd = element('span', { text: 'Now' });
  const historyLine = element('p', { id: 'solar-history-note', className: 'solar-history-note' });
  const dateInput = element('input', { id: 'space-date' });
  dateInput.type = 'datetime-local';
  dateInput.step = '60';
  dateInput.min = clockInputValue(DATE_MIN);
  dateInput.max = clockInputValue(DATE_MAX);
  const rateChoice = element('select', { id: 'space-rate' });
  for (const rate of RATES) {
    const option = element('option', { text: RATE_LABELS.get(rate) });
    option.value = String(rate);
    option.selected = rate === 120;
    rateChoice.append(option);
  }
  const pauseButton = button('space-pause', 'Pause time');
  const catalogNotice = element('p', { id: 'cme-catalog-status', className: 'cme-catalog-status' });
  catalogNotice.setAttribute('role', 'status');
  catalogNotice.hidden = true;

  const replay = element(
    'div',
    { className: 'solar-replay' },
    element('div', { className: 'solar-timeline-head' }, rangeTitle, element('label', { className: 'solar-simulation' }, simulationBox, ' Illustrative CME simulation'), warning),
    element('div', { className: 'solar-timeline-row' }, liveButton, playButton, timeText),
    slider,
    element('div', { className: 'solar-range' }, rangeStart, rangeEnd),
    historyLine,
  );
  const clock = element(
    'div',
    { className: 'solar-clock' },
    element(
      'div',
      { className: 'space-clock' },
      element('label', {}, 'UTC ', dateInput),
      element('label', {}, 'Rate ', rateChoice),
      pauseButton,
    ),
  );
  const timeline = element('section', { className: 'solar-timeline space-panel' }, replay, clock);
  timeline.setAttribute('aria-label', '7-day CME history');
  const storms = addToClock(clock);
  clock.append(catalogNotice);

  // Drawn bottom-up: the source line under the timeline.
  const dock = element('div', { className: 'solar-dock' }, bottom, timeline);
  panel.append(left, right, tools, dock);
  root.append(panel);
  // Lines that other modules place into the panel (the aurora source line) join its left column.
  new MutationObserver((records) => {
    for (const record of records) for (const node of record.addedNodes) if (node instanceof HTMLElement && node.parentElement === panel) left.append(node);
  }).observe(panel, { childList: true });

  // Modules placed above the timeline read its height; the columns end above the dock.
  new ResizeObserver(() => {
    const style = document.documentElement.style;
    style.setProperty('--cv-timeline-height', `${Math.round(timeline.getBoundingClientRect().height)}px`);
    style.setProperty('--cv-dock-height', `${Math.round(dock.getBoundingClientRect().height)}px`);
  }).observe(dock);

  return {
    panel, title, cards, gText, legend, legendItems, summaryLine, xray, flares, regions, cmes, sourceLine, moonText,
    navigation, simulationBox, warning, rangeTitle, liveButton, playButton, timeText, slider, rangeStart, rangeEnd,
    historyLine, dateInput, rateChoice, pauseButton, catalogNotice, storms,
  };
}
