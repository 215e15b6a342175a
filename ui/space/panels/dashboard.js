// The space-weather dashboard over the space view: it alone calls solar_state,
// chooses the displayed time (live, replay or a bundled storm), draws the
// panel and hands the snapshot cut to that time to the scene as "cv-solar-data".
import { finite, own } from '../../shared/guards.js';
import { assetRecord, recordCredit } from '../data/asset-records.js';
import { bridge } from '../../shared/bridge.js';
import { utc } from '../data/solar-data.js';
import { atTime } from '../data/solar-history.js';
import { installStormHistory } from '../data/storm-history.js';
import { createCmeLabels } from '../data/cme-labels.js';
import { SIMULATION_DETAILS } from '../data/cme-simulation.js';
import {
  CARDS,
  G_LEGEND,
  REGIONS_NOTE,
  SLIDER_MINUTES,
  WEEK,
  DATE_MAX,
  DATE_MIN,
  clockInputValue,
  cmeItems,
  enlilLine,
  flareLines,
  gLine,
  historyNote,
  metricCard,
  moonLine,
  parseClockInput,
  regionLines,
  sliderStart,
  sliderValue,
  sourceStatus,
  summaryText,
  xrayLine,
} from './dashboard-lines.js';
import { PULSE_SESSION_CLEARED, PULSE_VISIBLE, SOLAR_ASTRONOMY, SOLAR_CAMERA, SOLAR_DATA, SOLAR_FOCUS, SOLAR_VIEW, SPACE_TIME, listen, send } from '../../shared/events.js';
import { element } from '../../shared/dom.js';

const POLL_MS = 10000;
const PLAY_STEP_MS = 250;
const RATES = [1, 60, 120, 3600, 86400];
const RATE_LABELS = new Map([[1, 'Real time'], [60, '1 minute / s'], [120, '2 minutes / s'], [3600, '1 hour / s'], [86400, '1 day / s']]);
const FAILED = 'Native fetch unavailable';
const SVG = 'http://www.w3.org/2000/svg';

const nowSeconds = () => Date.now() / 1000;

function button(id, text, className) {
  const b = element('button', { id, className, text });
  b.type = 'button';
  return b;
}

function details(summary, className, ...children) {
  return element('details', { className }, element('summary', { text: summary }), ...children);
}

// A failed call keeps the data but counts every feed as not fresh.
function failedSnapshot(snapshot) {
  const feeds = {};
  const source = own(snapshot, 'feeds');
  if (source !== null && typeof source === 'object') {
    for (const key of Object.keys(source)) {
      const entry = source[key];
      feeds[key] = entry !== null && typeof entry === 'object' ? { ...entry, error: FAILED } : { data: null, error: FAILED };
    }
  }
  return { ...snapshot, feeds };
}

const usableReply = (reply) => reply !== null && typeof reply === 'object' && !Array.isArray(reply)
  && own(reply, 'feeds') !== null && typeof own(reply, 'feeds') === 'object' && !Array.isArray(own(reply, 'feeds'));

// Builds the panel into root (the page's body) and starts following the view;
// the scene host calls it once, before the parts that place into the panel.
export function installDashboard(root) {
  // --- The panel's DOM -----------------------------------------------------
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

  const navigation = [
    ['overview', 'Overview'],
    ['sun', 'Sun'],
    ['earth', 'Earth'],
    ['moon', 'Moon'],
    ['pulse', 'Back to Pulse'],
  ].map(([focus, text]) => {
    const b = button(undefined, text);
    b.dataset.focus = focus;
    b.setAttribute('aria-pressed', 'false');
    b.addEventListener('click', () => send(SOLAR_CAMERA, focus));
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
  const storms = installStormHistory(clock, () => requestDraw());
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
    const root = document.documentElement.style;
    root.setProperty('--cv-timeline-height', `${Math.round(timeline.getBoundingClientRect().height)}px`);
    root.setProperty('--cv-dock-height', `${Math.round(dock.getBoundingClientRect().height)}px`);
  }).observe(dock);

  // --- State ----------------------------------------------------------------

  const state = {
    snapshot: { feeds: {} },
    active: false,
    native: window.cvPulseVisible !== false,
    busy: false,
    live: true,
    chosen: nowSeconds(),
    playing: false,
    playRate: 120,
    drawRequested: false,
  };
  let pollTimer = null;
  let playTimer = null;
  let lastStep = 0;
  let moonCredit = null;
  let moonDetail = null;
  let catalogSuppressed = false;
  let storage = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  const labeller = createCmeLabels(storage);

  const visible = () => state.native && !document.hidden;

  // --- Polling --------------------------------------------------------------

  async function poll() {
    const invoke = bridge();
    if (!state.active || !visible() || state.busy || invoke === null) return;
    state.busy = true;
    try {
      const reply = await invoke('solar_state', { active: true });
      if (usableReply(reply)) {
        state.snapshot = reply;
        catalogSuppressed = false;
      } else state.snapshot = failedSnapshot(state.snapshot);
    } catch {
      state.snapshot = failedSnapshot(state.snapshot);
    } finally {
      state.busy = false;
    }
    requestDraw();
  }

  function setActive(active) {
    if (active === state.active) return;
    state.active = active;
    document.body.classList.toggle('solar-mode', active);
    if (active) {
      poll();
      pollTimer = setInterval(poll, POLL_MS);
    } else {
      clearInterval(pollTimer);
      pollTimer = null;
      // Lets the feed engine stop fetching for a hidden view.
      bridge()?.('solar_state', { active: false }).catch(() => {});
    }
    requestDraw();
  }

  // --- Time selection -------------------------------------------------------

  const selectedTime = () => (state.live ? nowSeconds() : state.chosen);

  function stopPlaying() {
    state.playing = false;
    clearInterval(playTimer);
    playTimer = null;
    playButton.textContent = 'Play';
    playButton.setAttribute('aria-pressed', 'false');
  }

  function choose(time) {
    state.live = false;
    state.chosen = time;
  }

  function step() {
    const now = performance.now();
    const elapsed = Math.max(0, (now - lastStep) / 1000);
    lastStep = now;
    if (!state.playing) return;
    if (!state.active || !visible()) {
      stopPlaying();
      requestDraw();
      return;
    }
    state.chosen += elapsed * state.playRate;
    const range = storms.range(state.live);
    if (range && state.chosen >= range.end) {
      state.chosen = range.end;
      stopPlaying();
    } else if (!range && state.chosen >= nowSeconds()) {
      state.live = true;
      stopPlaying();
    }
    requestDraw();
  }

  function play() {
    if (state.playing) {
      stopPlaying();
      requestDraw();
      return;
    }
    const now = nowSeconds();
    if (state.live || Math.abs(state.chosen - now) <= 1) choose(now - WEEK);
    state.playing = true;
    playButton.textContent = 'Pause';
    playButton.setAttribute('aria-pressed', 'true');
    lastStep = performance.now();
    playTimer = setInterval(step, PLAY_STEP_MS);
    requestDraw();
  }

  liveButton.addEventListener('click', () => {
    storms.clear();
    stopPlaying();
    state.live = true;
    requestDraw();
  });
  playButton.addEventListener('click', play);
  slider.addEventListener('input', () => {
    const value = Number(slider.value);
    if (!Number.isFinite(value)) return;
    choose(sliderStart(nowSeconds(), storms.range(false)) + value * 60);
    requestDraw();
  });
  rateChoice.addEventListener('change', () => {
    const rate = Number(rateChoice.value);
    if (RATES.includes(rate)) state.playRate = rate;
  });
  dateInput.addEventListener('change', () => {
    const time = parseClockInput(dateInput.value);
    if (time === null) {
      dateInput.setCustomValidity('Choose a UTC time from 1700-01-01 00:00 to 2200-12-31 23:59.');
      dateInput.value = clockInputValue(selectedTime());
      return;
    }
    dateInput.setCustomValidity('');
    stopPlaying();
    choose(time);
    requestDraw();
  });
  pauseButton.addEventListener('click', () => {
    const time = selectedTime();
    stopPlaying();
    choose(time);
    requestDraw();
  });
  simulationBox.addEventListener('change', () => requestDraw());

  // --- Drawing --------------------------------------------------------------

  function requestDraw() {
    if (state.drawRequested) return;
    state.drawRequested = true;
    requestAnimationFrame(draw);
  }

  function fill(container, lines, empty, className) {
    const paragraphs = lines.length ? lines : [empty];
    container.replaceChildren(...paragraphs.map((text) => element('p', { className: lines.length ? className : 'solar-empty', text })));
  }

  let journeyKey = '';
  function drawJourney(journeyData, enlil, simulation) {
    const key = JSON.stringify([journeyData, enlil, simulation]);
    if (key === journeyKey) return;
    journeyKey = key;
    // What the user opened or closed survives a redraw.
    const wasOpen = new Map();
    for (const item of cmes.querySelectorAll('details[data-cme]')) wasOpen.set(item.dataset.cme, item.open);
    const howWasOpen = cmes.querySelector('details.solar-how')?.open ?? false;
    const children = [element('p', { className: 'solar-enlil', text: enlil }), element('p', { className: 'solar-notice', text: journeyData.notice })];
    if (simulation) {
      const how = details('How this position is illustrated', 'solar-how', element('p', { text: SIMULATION_DETAILS }));
      how.open = howWasOpen;
      children.push(how);
    }
    if (journeyData.items.length === 0) children.push(element('p', { className: 'solar-empty', text: 'No CME catalog data available for this time.' }));
    for (const item of journeyData.items) {
      const entry = details(item.title, item.earthDirected ? 'solar-cme earth-directed' : 'solar-cme', ...item.lines.map((text) => element('p', { text })));
      entry.dataset.cme = item.id;
      entry.open = wasOpen.has(item.id) ? wasOpen.get(item.id) : item.earthDirected;
      children.push(entry);
    }
    cmes.replaceChildren(...children);
  }

  function draw() {
    state.drawRequested = false;
    const now = nowSeconds();
    const time = selectedTime();
    const range = storms.range(state.live);
    const archived = storms.snapshot(time, state.live);
    const selected = atTime(archived ?? (range ? { feeds: {} } : state.snapshot), time, state.live);
    selected.illustrativeCmes = simulationBox.checked;
    const feeds = selected.feeds;
    const archive = typeof own(selected, 'archive') === 'string' ? selected.archive : null;

    // 1. Header, time line and range.
    title.textContent = state.live ? 'Space weather, live.' : 'Space weather history.';
    timeText.textContent = `${state.live ? 'LIVE · ' : 'HISTORY · '}${utc(time)}`;
    rangeTitle.textContent = range ? 'Historical archive · seven-day replay' : 'Last 7 days · CME replay';
    rangeStart.textContent = range ? utc(range.start) : '7 days ago';
    rangeEnd.textContent = range ? utc(range.end) : 'Now';
    slider.value = String(sliderValue(state.live, state.chosen, sliderStart(now, range)));
    liveButton.classList.toggle('on', state.live);
    if (document.activeElement !== dateInput) dateInput.value = clockInputValue(time);

    // 3. Metric cards.
    for (const c of cards) {
      const shown = c.card.feed !== 'dst' || Object.hasOwn(feeds, 'dst');
      c.box.hidden = !shown;
      if (!shown) continue;
      const m = metricCard(feeds, c.card, time, archive !== null);
      c.label.textContent = m.label;
      c.value.textContent = m.value;
      c.arrow.textContent = m.arrow;
      c.note.textContent = m.note;
      c.box.classList.toggle('stale', m.stale);
      c.path.setAttribute('d', m.path);
    }

    // 4. G line and legend.
    const g = gLine(feeds, time);
    gText.textContent = g.text;
    legend.dataset.current = g.current;
    legendItems.forEach((li, level) => li.classList.toggle('current', String(level) === g.current));

    // 5. to 8. Summary, X-ray, flares, regions.
    summaryLine.textContent = summaryText(feeds, time, archive !== null);
    xray.textContent = xrayLine(feeds, time);
    fill(flares, flareLines(feeds, time), 'No catalog data available.', 'solar-flare');
    const regionRows = regionLines(feeds, time);
    regions.replaceChildren(
      element('p', { className: 'solar-note', text: REGIONS_NOTE }),
      ...(regionRows.length ? regionRows : ['No region observations available for this time.']).map((text) => element('p', { text })),
    );

    // 9. CME journey.
    const simulation = simulationBox.checked;
    const cmeRows = own(own(feeds, 'cme'), 'data');
    const labels = labeller(Array.isArray(cmeRows) ? cmeRows : [], state.live);
    const journeyData = cmeItems(feeds, time, simulation, labels);
    catalogNotice.textContent = journeyData.catalogMessage ?? '';
    catalogNotice.hidden = catalogSuppressed || !state.active || !simulation || !journeyData.catalogMessage;
    warning.textContent = journeyData.warning;
    drawJourney(journeyData, enlilLine(feeds, time), simulation);

    // 10., 11. History note and source status.
    historyLine.textContent = historyNote(state.live, archive);
    sourceLine.textContent = sourceStatus(feeds, time, state.live, archive);

    // 12. The scene follows the selected snapshot.
    send(SOLAR_DATA, selected);
  }

  // --- Events ---------------------------------------------------------------

  listen(SOLAR_VIEW, (e) => {
    const blend = finite(e.detail) ? Math.min(1, Math.max(0, e.detail)) : 0;
    panel.style.opacity = String(blend);
    panel.hidden = !(blend > 0.1);
    setActive(blend > 0.1);
  });
  listen(PULSE_VISIBLE, (e) => {
    state.native = e.detail !== false;
    if (state.native) poll();
  });
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) poll();
  });
  listen(SPACE_TIME, (e) => {
    if (!finite(e.detail)) return;
    stopPlaying();
    choose(e.detail);
    requestDraw();
  });
  listen(SOLAR_ASTRONOMY, (e) => {
    moonDetail = e.detail;
    moonText.textContent = moonLine(moonDetail, moonCredit);
  });
  listen(SOLAR_FOCUS, (e) => {
    for (const b of navigation) b.setAttribute('aria-pressed', String(b.dataset.focus === e.detail));
  });
  listen(PULSE_SESSION_CLEARED, () => {
    catalogSuppressed = true;
    catalogNotice.hidden = true;
  });

  // The Moon line names the credit of the Moon map that ships, from its record.
  assetRecord('moon-usgs-clementine.jpg').then((record) => {
    moonCredit = recordCredit(record);
    if (moonDetail !== null) moonText.textContent = moonLine(moonDetail, moonCredit);
  });

  requestDraw();
}
