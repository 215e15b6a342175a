// The space-weather dashboard over the space view: it builds the panel, keeps
// the displayed time (live, replay or a bundled storm), has the snapshot source
// cut its snapshot to that time and draws it, and wires the panel to the view.
import { finite } from '../../shared/guards.js';
import { assetRecord, recordCredit } from '../data/asset-records.js';
import { bridge } from '../../shared/bridge.js';
import { createSnapshotSource } from '../data/snapshot-source.js';
import { installStormHistory } from './storm-choice.js';
import { RATES, buildDashboard } from './dashboard-build.js';
import { createPlayback } from './dashboard-playback.js';
import { createDashboardDrawing } from './dashboard-draw.js';
import { installBarEdges } from './bar-edges.js';
import { clockInputValue, moonLine, parseClockInput, sliderStart } from './dashboard-lines.js';
import { PULSE_SESSION_CLEARED, PULSE_VISIBLE, SOLAR_ASTRONOMY, SOLAR_CAMERA, SOLAR_FOCUS, SOLAR_VIEW, SPACE_TIME, listen, send } from '../../shared/events.js';

const nowSeconds = () => Date.now() / 1000;

// Builds the panel into root (the page's body) and starts following the view;
// the scene host calls it once, before the parts that place into the panel.
export function installDashboard(root) {
  const parts = buildDashboard(root, (clock) => installStormHistory(clock, () => requestDraw(), goLive));
  const { storms } = parts;

  let native = window.cvPulseVisible !== false;
  let catalogSuppressed = false;
  let moonCredit = null;
  let moonDetail = null;
  let drawRequested = false;

  const visible = () => native && !document.hidden;
  const source = createSnapshotSource({
    invoke: bridge,
    visible,
    changed: (usable) => {
      if (usable) catalogSuppressed = false;
      requestDraw();
    },
  });
  const playback = createPlayback({
    storms,
    running: () => source.active() && visible(),
    changed: () => requestDraw(),
    playingChanged: (playing) => {
      parts.playButton.textContent = playing ? 'Pause' : 'Play';
      parts.playButton.setAttribute('aria-pressed', String(playing));
    },
  });
  const drawSnapshot = createDashboardDrawing(parts);
  const edges = installBarEdges();

  function requestDraw() {
    if (drawRequested) return;
    drawRequested = true;
    requestAnimationFrame(draw);
  }

  function draw() {
    drawRequested = false;
    const live = playback.live();
    const time = playback.selectedTime();
    const range = storms.range(live);
    // A chosen storm stands in for the live feeds, empty where it has no rows.
    const standIn = range ? (storms.snapshot(time, live) ?? { feeds: {} }) : null;
    const selected = source.select({ time, live, standIn, illustrativeCmes: parts.simulationBox.checked });
    drawSnapshot({
      selected,
      now: nowSeconds(),
      time,
      live,
      chosen: playback.chosen(),
      range,
      active: source.active(),
      catalogHidden: catalogSuppressed,
    });
    source.publish(selected);
  }

  function goLive() {
    storms.clear();
    playback.goLive();
  }

  // --- The panel's controls ---------------------------------------------------

  for (const b of parts.navigation) b.addEventListener('click', () => send(SOLAR_CAMERA, b.dataset.focus));
  parts.liveButton.addEventListener('click', goLive);
  parts.playButton.addEventListener('click', () => playback.togglePlay());
  parts.slider.addEventListener('input', () => {
    const value = Number(parts.slider.value);
    if (!Number.isFinite(value)) return;
    playback.seek(sliderStart(nowSeconds(), storms.range(false)) + value * 60);
  });
  parts.rateChoice.addEventListener('change', () => {
    const rate = Number(parts.rateChoice.value);
    if (RATES.includes(rate)) playback.setRate(rate);
  });
  parts.dateInput.addEventListener('change', () => {
    const { dateInput } = parts;
    const time = parseClockInput(dateInput.value);
    if (time === null) {
      dateInput.setCustomValidity('Choose a UTC time from 1700-01-01 00:00 to 2200-12-31 23:59.');
      dateInput.value = clockInputValue(playback.selectedTime());
      return;
    }
    dateInput.setCustomValidity('');
    playback.show(time);
  });
  parts.pauseButton.addEventListener('click', () => playback.show(playback.selectedTime()));
  parts.simulationBox.addEventListener('change', () => requestDraw());

  // --- The view -------------------------------------------------------------

  listen(SOLAR_VIEW, (e) => {
    const blend = finite(e.detail) ? Math.min(1, Math.max(0, e.detail)) : 0;
    parts.panel.style.opacity = String(blend);
    parts.panel.hidden = !(blend > 0.1);
    const active = blend > 0.1;
    if (active !== source.active()) document.body.classList.toggle('solar-mode', active);
    if (source.setActive(active)) requestDraw();
    if (active) edges.watch();
  });
  listen(PULSE_VISIBLE, (e) => {
    native = e.detail !== false;
    if (native) source.poll();
  });
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) source.poll();
  });
  listen(SPACE_TIME, (e) => {
    if (finite(e.detail)) playback.show(e.detail);
  });
  listen(SOLAR_ASTRONOMY, (e) => {
    moonDetail = e.detail;
    parts.moonText.textContent = moonLine(moonDetail, moonCredit);
  });
  listen(SOLAR_FOCUS, (e) => {
    for (const b of parts.navigation) b.setAttribute('aria-pressed', String(b.dataset.focus === e.detail));
  });
  listen(PULSE_SESSION_CLEARED, () => {
    catalogSuppressed = true;
    parts.catalogNotice.hidden = true;
  });

  // The Moon line names the credit of the Moon map that ships, from its record.
  assetRecord('moon-usgs-clementine.jpg').then((record) => {
    moonCredit = recordCredit(record);
    if (moonDetail !== null) parts.moonText.textContent = moonLine(moonDetail, moonCredit);
  });

  requestDraw();
}
