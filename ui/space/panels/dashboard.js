// The space-weather dashboard over the space view: it builds the panel, keeps
// the displayed time (live, replay or a bundled storm), has the snapshot source
// cut its snapshot to that time and draws it, and wires the panel to the view.
import { finite } from '../../shared/guards.js';
import { assetRecord, recordCredit } from '../data/asset-records.js';
import { bridge } from '../../shared/bridge.js';
import { createSnapshotSource } from '../data/snapshot-source.js';
import { installStormHistory } from './storm-choice.js';
import { buildDashboard } from './dashboard-build.js';
import { createTimeline } from './dashboard-timeline.js';
import { createPlayback } from './dashboard-playback.js';
import { createDashboardDrawing } from './dashboard-draw.js';
import { installBarEdges } from './bar-edges.js';
import { historyNote, moonLine } from './dashboard-lines.js';
import { PULSE_SESSION_CLEARED, PULSE_VISIBLE, SOLAR_ASTRONOMY, SOLAR_CAMERA, SOLAR_FOCUS, SOLAR_VIEW, SPACE_TIME, listen, send } from '../../shared/events.js';

const nowSeconds = () => Date.now() / 1000;

// Builds the panel into root (the page's body) and starts following the view;
// the scene host calls it once, before the parts that place into the panel.
// Returns dispose(), which removes the panel and every listener it set.
export function installDashboard(root) {
  let native = window.cvPulseVisible !== false;
  let catalogSuppressed = false;
  let moonCredit = null;
  let moonDetail = null;
  let drawRequested = false;
  let disposed = false;

  const visible = () => native && !document.hidden;
  // The timeline's controls act on the playback, made once the storms exist.
  const timeline = createTimeline((clock) => installStormHistory(clock, () => requestDraw(), goLive), {
    goLive: () => goLive(),
    togglePlay: () => playback.togglePlay(),
    seek: (time) => playback.seek(time),
    setRate: (rate) => playback.setRate(rate),
    show: (time) => playback.show(time),
    selectedTime: () => playback.selectedTime(),
    simulationChanged: () => requestDraw(),
  });
  const { storms } = timeline;
  const parts = buildDashboard(root, timeline.element);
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
    playingChanged: (playing) => timeline.setPlaying(playing),
  });
  const drawColumns = createDashboardDrawing(parts.drawn);
  const edges = installBarEdges();

  function requestDraw() {
    if (drawRequested || disposed) return;
    drawRequested = true;
    requestAnimationFrame(draw);
  }

  function draw() {
    drawRequested = false;
    if (disposed) return;
    const live = playback.live();
    const time = playback.selectedTime();
    const range = storms.range(live);
    // A chosen storm stands in for the live feeds, empty where it has no rows.
    const standIn = range ? (storms.snapshot(time, live) ?? { feeds: {} }) : null;
    const selected = source.select({ time, live, standIn, illustrativeCmes: timeline.simulation() });
    const archive = typeof selected.archive === 'string' ? selected.archive : null;
    const journey = drawColumns({ selected, time, live });
    timeline.draw({
      now: nowSeconds(),
      time,
      live,
      chosen: playback.chosen(),
      range,
      catalog: catalogSuppressed || !source.active() ? null : journey.catalog,
      warning: journey.warning,
      historyNote: historyNote(live, archive),
    });
    source.publish(selected);
  }

  function goLive() {
    storms.clear();
    playback.goLive();
  }

  for (const b of parts.navigation) b.addEventListener('click', () => send(SOLAR_CAMERA, b.dataset.focus));

  // --- The view -------------------------------------------------------------

  const onVisibility = () => {
    if (!document.hidden) source.poll();
  };
  document.addEventListener('visibilitychange', onVisibility);
  const unlisten = [
    listen(SOLAR_VIEW, (e) => {
      const blend = finite(e.detail) ? Math.min(1, Math.max(0, e.detail)) : 0;
      parts.panel.style.opacity = String(blend);
      parts.panel.hidden = !(blend > 0.1);
      const active = blend > 0.1;
      if (active !== source.active()) document.body.classList.toggle('solar-mode', active);
      if (source.setActive(active)) requestDraw();
      if (active) edges.watch();
    }),
    listen(PULSE_VISIBLE, (e) => {
      native = e.detail !== false;
      if (native) source.poll();
    }),
    listen(SPACE_TIME, (e) => {
      if (finite(e.detail)) playback.show(e.detail);
    }),
    listen(SOLAR_ASTRONOMY, (e) => {
      moonDetail = e.detail;
      parts.moonText.textContent = moonLine(moonDetail, moonCredit);
    }),
    listen(SOLAR_FOCUS, (e) => {
      for (const b of parts.navigation) b.setAttribute('aria-pressed', String(b.dataset.focus === e.detail));
    }),
    // The notice stays hidden until a poll brings a usable reply again.
    listen(PULSE_SESSION_CLEARED, () => {
      catalogSuppressed = true;
      requestDraw();
    }),
  ];

  // The Moon line names the credit of the Moon map that ships, from its record.
  assetRecord('moon-usgs-clementine.jpg').then((record) => {
    moonCredit = recordCredit(record);
    if (moonDetail !== null && !disposed) parts.moonText.textContent = moonLine(moonDetail, moonCredit);
  });

  requestDraw();

  return {
    dispose() {
      disposed = true;
      for (const remove of unlisten) remove();
      document.removeEventListener('visibilitychange', onVisibility);
      storms.dispose();
      edges.dispose();
      playback.goLive(); // stops Play's timer
      source.setActive(false);
      document.body.classList.remove('solar-mode');
      parts.dispose();
    },
  };
}
