// "Play animation": a six-hour unattended film of 360 one-minute shots around
// Earth, its auroral ovals, the Moon and the Sun, and the glue that lets the
// documentary director break in with facts, presentations and new events.
import { finite, own } from '../../shared/guards.js';
import { DocumentaryDirector } from './director.js';
import { createDocumentaryAudio, createDocumentaryView } from './view.js';
import { element } from '../../shared/dom.js';
import { STORED, readStored, writeStored } from '../../shared/stored-settings.js';
import { PULSE_SESSION_CLEARED, PULSE_VISIBLE, SOLAR_CAMERA, SOLAR_DATA, SOLAR_VIEW, SPACE_BACK, SPACE_CINEMATIC, SPACE_PRESET, SPACE_SCALE, SPACE_STAR_SEARCH, VIEW_CME, listen } from '../../shared/events.js';

export const shotDuration = 60;
const TAU = Math.PI * 2;
const MEMORY_KEY = STORED.documentary;
const SAVE_EVERY_MS = 30000;
const ANCHOR_EVERY = 0.2;
const SHOW_BLEND = 0.1;
const MAX_STEP = 0.1;
const TEXT = {
  play: 'Play animation',
  stop: 'Stop animation',
  idle: '360 scenes · one minute each',
  manual: 'Animation stopped · manual camera',
};
const MANUAL_EVENTS = [SOLAR_CAMERA, SPACE_PRESET, SPACE_SCALE, SPACE_BACK, VIEW_CME, SPACE_CINEMATIC, SPACE_STAR_SEARCH];

const COMPOSITIONS = [
  { name: 'Northern aurora', body: 'earth', pole: 1, distance: 3.3 },
  { name: 'Southern aurora', body: 'earth', pole: -1, distance: 3.3 },
  { name: 'Earth · day and night', body: 'earth', angle: 1.2, distance: 3.7 },
  { name: 'Earth at night', body: 'earth', angle: 3.14, distance: 3.2 },
  { name: 'Northern lights · wide view', body: 'earth', pole: 1, distance: 5.2 },
  { name: 'Earth and Moon', pair: true },
  { name: 'Around the Moon', body: 'moon', angle: 0.6, distance: 4.2 },
  { name: 'The Sun', body: 'sun', angle: 0.4, distance: 4 },
  { name: 'Southern lights · wide view', body: 'earth', pole: -1, distance: 5.2 },
  { name: 'Sun · Earth · Moon', overview: true },
];
// Per chapter c: distance factor, elevation, polar offset, framing, orbit arc, side offset.
const CHAPTER_ROWS = [
  [1, 0.2, 0.65, 1, 0.55, -0.35],
  [0.82, -0.28, 0.95, 0.8, -0.65, 0.3],
  [1.18, 0.45, 0.75, 1.12, 0.7, -0.45],
  [0.92, -0.45, 1.15, 0.9, -0.5, 0.4],
  [1.3, 0.12, 0.85, 1.2, 0.6, -0.25],
  [0.76, 0.35, 1.35, 0.85, -0.7, 0.3],
];
const AURORA_FILMS = [
  ['Aurora horizon', 64, 1.45, 0.24, -0.5, 0.22],
  ['Above the polar night', 69, 1.85, 0.42, 0.35, 0.3],
  ['Along the auroral oval', 61, 1.2, 0.32, 0.6, 0.18],
  ['Polar limb', 72, 2.25, 0.18, -0.4, 0.25],
  ['Northern / southern sweep', 66, 1.65, 0.55, 0.25, 0.35],
  ['Across the lights', 67, 2.5, 0.3, -0.65, 0.2],
];
const DISCOVERY_NAMES = { earth: 'Earth · ocean and terminator', moon: 'Moon · oblique horizon', sun: 'Sun · corona panorama' };
const DISCOVERY_BODIES = ['earth', 'moon', 'sun'];
const DISCOVERY_ELEVATION = [0.08, 0.25, -0.12, 0.18, -0.22, 0.3];
const DISCOVERY_DISTANCE = [3.7, 4.3, 4.8, 3.3, 5, 4.2];

function chapterShot(i) {
  const composition = COMPOSITIONS[i % 10];
  const c = Math.floor(i / 10);
  const [d, elevation, polarOffset, framing, orbitArc, side] = CHAPTER_ROWS[c];
  const { name, angle = 0, distance = 4, ...rest } = composition;
  const shot = { ...rest, name: `${name} · ${c + 1}`, angle: angle + (c * Math.PI) / 3, distance: distance * d, elevation, polarOffset, framing, orbitArc };
  if (composition.body === 'earth') {
    shot.offsetNorth = 0.38 * (composition.pole ?? 1);
    shot.offsetSide = side;
  } else {
    shot.offsetNorth = 0;
    shot.offsetSide = 0;
  }
  return shot;
}

function auroraShot(i) {
  const [film, latitude, distance, grazing, tracking, arc] = AURORA_FILMS[i % 6];
  const pole = i % 2 === 1 ? -1 : 1;
  const round = Math.floor(i / 6);
  return {
    name: `${film} · ${pole < 0 ? 'South' : 'North'} · ${round + 1}`,
    body: 'earth',
    aurora: true,
    pole,
    angle: ((round % 5) - 2) * 0.34,
    orbitArc: arc * pole,
    latitude,
    distance,
    grazing,
    tracking,
  };
}

function discoveryShot(i) {
  const body = DISCOVERY_BODIES[i % 3];
  const odd = i % 2 === 1;
  return {
    name: DISCOVERY_NAMES[body],
    body,
    angle: (i * 2.399963) % TAU,
    elevation: DISCOVERY_ELEVATION[i % 6],
    distance: DISCOVERY_DISTANCE[i % 6],
    offsetSide: odd ? 0.22 : -0.22,
    orbitArc: odd ? -0.45 : 0.5,
  };
}

export const animationShots = Object.freeze(
  (() => {
    const shots = [];
    let panorama = 0;
    const add = (shot) => {
      shots.push(Object.freeze(shot));
      panorama += 1;
      shots.push(Object.freeze({ name: `Full panorama · 360° orbit · ${panorama}`, overview: true, angle: Math.PI, elevation: 0.12, framing: 1, orbitArc: TAU }));
    };
    for (let i = 0; i < 60; i += 1) {
      add(discoveryShot(i));
      add(chapterShot(i));
      add(auroraShot(i));
    }
    return shots;
  })(),
);
const FILM_LENGTH = animationShots.length * shotDuration;

// The shot at `elapsed` seconds of film and how far into it, or null after the end.
export function animationFrame(elapsed) {
  if (!finite(elapsed) || elapsed >= FILM_LENGTH) return null;
  const index = Math.min(animationShots.length - 1, Math.max(0, Math.floor(elapsed / shotDuration)));
  return { index, shot: animationShots[index], phase: (elapsed - index * shotDuration) / shotDuration };
}

// The moment a context image is asked for: the event's, else the selected one, else now.
export function contextTime(item, selected, now) {
  const at = own(own(item, 'event'), 'at');
  if (finite(at)) return at;
  return finite(selected) ? selected : now;
}

// The camera shot of a presentation's chapter: the item's shot turned a little per chapter.
export function presentationShot(item, chapter) {
  const shot = own(item, 'shot') ?? {};
  const body = own(own(item, 'content'), 'body') ?? own(item, 'body') ?? 'earth';
  const angle = finite(own(shot, 'angle')) ? shot.angle : 0;
  const elevation = finite(own(shot, 'elevation')) ? shot.elevation : 0;
  return { ...shot, body, angle: angle + 0.24 * chapter, elevation: elevation + (chapter % 2 === 1 ? 0.08 : -0.08) };
}


function readMemory() {
  try {
    const parsed = JSON.parse(readStored(MEMORY_KEY) ?? 'null');
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
    // Subject times are monotonic: they mean nothing in another page life.
    return { rotations: own(parsed, 'rotations'), history: own(parsed, 'history'), ledger: own(parsed, 'ledger') };
  } catch {
    return null;
  }
}

const observatoryPanel = () => document.getElementById('space-observatory-panel') ?? document.getElementById('space-observatory');

// The director, the presentation surface and the sound, joined to the film.
export function installDocumentary({ camera, project, parent, available, prepare, reduced }) {
  const director = new DocumentaryDirector({ memory: readMemory() });
  const probability = element('input', { id: 'documentary-probability', type: 'range', min: '0', max: '1', step: '0.05' });
  probability.value = String(director.settings.probability);
  probability.addEventListener('input', () => {
    const v = Number(probability.value);
    if (Number.isFinite(v)) director.settings.probability = Math.min(1, Math.max(0, v));
  });
  const rhythm = element(
    'fieldset',
    { id: 'documentary-rhythm', className: 'doc-settings' },
    element('legend', { text: 'Documentary rhythm' }),
    element('label', { className: 'space-row doc-setting' }, element('span', { text: 'Presentation probability' }), probability),
  );
  parent?.append(rhythm);
  const view = createDocumentaryView();
  const audio = createDocumentaryAudio(parent);

  const shown = { index: null, chapter: null, shot: null, body: 'earth', anchored: -Infinity };
  let selected = null;
  let lastSave = -Infinity;
  let prepared = null;

  const save = () => writeStored(MEMORY_KEY, JSON.stringify(director.save()));
  const ready = (body) => {
    if (body === prepared) return;
    prepared = body;
    try {
      Promise.resolve(prepare?.(body)).catch(() => {});
    } catch {
      // The film plays on without the preparation.
    }
  };
  const hidePanel = () => {
    if (shown.index === null) return;
    shown.index = null;
    shown.chapter = null;
    view.hide();
  };

  listen(SOLAR_DATA, (e) => {
    const snapshot = e.detail;
    const time = own(snapshot, 'selectedTime');
    selected = finite(time) ? time : null;
    try {
      director.data(snapshot, Date.now() / 1000);
    } catch {
      return;
    }
    const autoView = document.getElementById('storm-auto-view');
    if (autoView && !autoView.checked) director.queue = director.queue.filter((event) => event.family !== 'storm');
    const now = Date.now();
    if (now - lastSave >= SAVE_EVERY_MS) {
      lastSave = now;
      save();
    }
  });
  listen(PULSE_SESSION_CLEARED, () => {
    director.disable(false);
    hidePanel();
    view.clear();
    audio.stop();
  });

  return {
    start(t) {
      director.enable(t);
      audio.start();
    },
    stop(manual = false) {
      director.disable(manual);
      hidePanel();
      audio.stop();
      save();
    },
    opportunity(shot, t) {
      const ids = typeof available === 'function' ? available() : available;
      return director.opportunity(shot, t, Array.isArray(ids) ? ids : []);
    },
    get enabled() {
      return director.enabled;
    },
    director,
    view,
    audio,
    // True while a full presentation owns the camera.
    update(t, normalShot) {
      const item = director.tick(t, Date.now() / 1000);
      if (!item) {
        hidePanel();
        ready(own(normalShot, 'body') ?? 'earth');
        return false;
      }
      if (item.index !== shown.index || item.chapter !== shown.chapter) {
        shown.index = item.index;
        shown.chapter = item.chapter;
        shown.shot = presentationShot(item, item.chapter);
        shown.body = shown.shot.body;
        if (!item.compact) ready(shown.body);
        const event = item.event;
        view.show(item.content, { title: item.title, compact: item.compact, source: own(event, 'source'), observed: own(event, 'at') });
        if (item.chapter === 0) audio.notify(item.priority);
        if (item.body === 'sun' && item.chapter === 1) view.observation(contextTime(item, selected, Date.now() / 1000));
        shown.anchored = -Infinity;
      }
      if (!item.compact) camera?.animationShot?.(shown.shot, reduced?.() ? 0 : item.phase);
      if (t - shown.anchored >= ANCHOR_EVERY) {
        shown.anchored = t;
        view.anchor(project?.(shown.body) ?? null);
      }
      return !item.compact;
    },
  };
}

// The play bar and the film clock; `update` runs every frame.
export function installAnimation({ camera, canvas, reduced, project, available, prepare } = {}) {
  const play = element('button', { id: 'space-animation-play', type: 'button', text: TEXT.play });
  const status = element('span', { id: 'space-animation-status', className: 'space-animation-status', text: TEXT.idle });
  const bar = element('div', { id: 'space-animation', className: 'space-animation' }, play, status);
  bar.hidden = true;
  bar.dataset.playing = 'false';
  bar.dataset.film = '0';

  // The bar sits right after the observatory's summary, once the observatory exists.
  function place() {
    const summary = document.querySelector('#space-observatory summary');
    if (summary) {
      if (summary.nextElementSibling !== bar) summary.after(bar);
      return true;
    }
    if (!bar.isConnected) document.body.append(bar);
    return false;
  }
  let placed = place();
  const documentary = installDocumentary({ camera, project, parent: observatoryPanel() ?? document.body, available, prepare, reduced });

  const film = { running: false, time: 0, last: null, index: null };
  const motionless = () => Boolean(reduced?.());

  function stop(manual = false) {
    if (!film.running) return;
    film.running = false;
    film.last = null;
    film.index = null;
    documentary.stop(manual);
    play.textContent = TEXT.play;
    status.textContent = manual ? TEXT.manual : TEXT.idle;
    bar.dataset.playing = 'false';
  }
  function start() {
    const tour = document.getElementById('space-tour');
    if (tour && !tour.hidden) document.getElementById('tour-stop')?.click();
    film.running = true;
    film.time = 0;
    film.last = null;
    film.index = null;
    bar.dataset.film = '0';
    documentary.start(performance.now() / 1000);
    play.textContent = TEXT.stop;
    bar.dataset.playing = 'true';
  }
  play.addEventListener('click', () => (film.running ? stop(false) : start()));

  const manual = () => stop(true);
  for (const type of MANUAL_EVENTS) listen(type, manual);
  canvas?.addEventListener('pointerdown', manual);
  canvas?.addEventListener('pointermove', (e) => {
    if (e.buttons !== 0) manual();
  });
  canvas?.addEventListener('wheel', manual, { passive: true });
  window.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') stop(false);
  });
  listen(SOLAR_VIEW, (e) => {
    const blend = typeof e.detail === 'number' ? e.detail : 0;
    if (!placed) placed = place();
    bar.hidden = blend < SHOW_BLEND;
    if (blend < SHOW_BLEND) stop(false);
  });
  listen(PULSE_SESSION_CLEARED, () => {
    stop(false);
    bar.hidden = true;
  });
  // After the page or the Pulse view was hidden the next step is 0.
  const pause = () => {
    film.last = null;
  };
  listen(PULSE_VISIBLE, pause);
  document.addEventListener('visibilitychange', pause);

  return {
    running: () => film.running,
    documentary,
    update({ nowMs }) {
      const now = nowMs / 1000;
      if (!film.running || !camera?.active) {
        film.last = null;
        return;
      }
      const step = film.last === null ? 0 : Math.min(MAX_STEP, Math.max(0, now - film.last));
      film.last = now;
      const frame = animationFrame(film.time % FILM_LENGTH);
      if (frame.index !== film.index) {
        if (film.index !== null) documentary.opportunity(frame.shot, now);
        film.index = frame.index;
        status.textContent = `${frame.index + 1} / ${animationShots.length} · ${frame.shot.name}`;
      }
      if (documentary.update(now, frame.shot)) return;
      film.time += step;
      bar.dataset.film = film.time.toFixed(3);
      camera.animationShot?.(frame.shot, motionless() ? 0 : frame.phase);
    },
  };
}
