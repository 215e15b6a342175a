// The documentary's editorial engine: shot by shot it keeps the film quiet,
// shows a fact or a long presentation, or breaks in with a new event. The
// monotonic clock (s) times presentations, gaps and cool-downs; the wall clock
// (Unix s) times events and the queue's pruning.
import { finite, own } from '../../shared/guards.js';
import { library, presentation, readingSeconds, references } from './library.js';
import { EventLedger } from './events.js';

export const editorialDefaults = Object.freeze({
  opportunityEvery: 2,
  probability: 0.85,
  minimumGap: 90,
  subjectCooldown: 480,
  longProbability: 0.18,
  returnSeconds: 8,
  maxQueue: 20,
});

const QUEUE_AGE = 600;
const HISTORY = 24;
const INTERRUPT_AFTER = 18;
const SHOTS = [
  { angle: 0.7, elevation: 0.28, distance: 3.8 },
  { angle: 2.4, elevation: -0.3, distance: 4.5 },
  { angle: 4.1, elevation: 0.5, distance: 3.3 },
  { angle: 5.3, elevation: -0.15, distance: 5 },
];
const INTERPRET = 'Keep the observation, the analysis and the animation separate. Publication can be delayed. A revised forecast changes what is expected, not what has already been observed. The camera shows the relevant environment without inventing an exact event location.';
const UNCERTAIN = 'The scene illustrates physical relationships. It does not measure the shape of a CME or prove a connection between this event and a later change at Earth. Watch for separately time-stamped observations and follow-up model updates.';

function familyReference(family) {
  if (family === 'flare' || family === 'cme' || family === 'storm') return references[family];
  if (family === 'holesLocal' || family === 'holes' || family === 'holesHv') return references.holes;
  return references.heliosphere;
}

// The three-chapter presentation of a queued event.
function eventItem(event) {
  const family = own(event, 'family');
  const revision = own(event, 'previous') !== undefined;
  const subject = family === 'cme' ? 'cme' : ['holesLocal', 'holes', 'holesHv'].includes(family) ? 'holes' : own(event, 'subject');
  const text = String(own(event, 'text') ?? '');
  const priority = finite(own(event, 'priority')) ? event.priority : 2;
  return {
    subject: typeof subject === 'string' ? subject : 'earth',
    title: String(own(event, 'title') ?? ''),
    kind: own(event, 'kind') === 'LIVE UPDATE' || revision ? 'LIVE_UPDATE_PRESENTATION' : 'BREAKING_EVENT_PRESENTATION',
    priority,
    compact: priority <= 2,
    event,
    chapters: [
      { title: revision ? 'What changed' : 'What the source reports', kind: own(event, 'kind'), text, source: familyReference(family), duration: Math.max(35, readingSeconds(text, true)) },
      { title: 'How to interpret it', kind: 'SCIENTIFIC EXPLANATION', text: INTERPRET, source: references.heliosphere, duration: 35 },
      { title: 'What remains uncertain', kind: 'EDUCATIONAL SIMULATION', text: UNCERTAIN, source: references.cme, duration: 35 },
    ],
  };
}

// The queue with the announced events in it (a revision replacing its
// event), highest priority first, then oldest, at most `max` long.
function withAnnounced(queue, announced, wall, max) {
  let out = queue;
  for (const event of announced) {
    out = out.filter((queued) => queued.id !== event.id);
    out.push({ ...event, queued: wall });
  }
  out.sort((a, b) => b.priority - a.priority || a.queued - b.queued);
  if (out.length > max) out.length = max;
  return out;
}

// The remembered rotation of each library subject's texts.
function storedRotations(memory) {
  const out = new Map();
  const rotations = own(memory, 'rotations');
  if (rotations === null || typeof rotations !== 'object') return out;
  for (const key of Object.keys(rotations)) {
    const r = rotations[key];
    if (Object.hasOwn(library, key) && Number.isInteger(r) && r >= 0) out.set(key, r);
  }
  return out;
}

// The last HISTORY shots remembered, each entry read field by field.
function storedHistory(memory) {
  const history = own(memory, 'history');
  if (!Array.isArray(history)) return [];
  const out = [];
  for (const entry of history.slice(-HISTORY)) {
    const subject = own(entry, 'subject');
    if (typeof subject !== 'string') continue;
    const angle = own(entry, 'angle');
    const at = own(entry, 'at');
    const kind = own(entry, 'kind');
    out.push({ subject, angle: finite(angle) ? angle : 0, kind: typeof kind === 'string' ? kind : '', at: finite(at) ? at : 0 });
  }
  return out;
}

// The library subject a shot leads to: of those out of their cool-down (the
// giant planets only when shown), the one shown longest ago, the shot's own
// body on a tie; null when every one is cooling down.
function nextSubject(shot, available, subjects, now, cooldown) {
  const body = own(shot, 'body');
  const preferred = own(shot, 'aurora') === true ? 'aurora' : body === 'sun' || body === 'moon' ? body : 'earth';
  const shown = new Set(Array.isArray(available) ? available : []);
  const candidates = Object.keys(library).filter((key) => {
    if ((key === 'jupiter' || key === 'saturn') && !shown.has(key)) return false;
    const last = subjects.get(key);
    return last === undefined || now - last >= cooldown;
  });
  if (candidates.length === 0) return null;
  const lastOf = (key) => subjects.get(key) ?? -Infinity;
  let subject = candidates[0];
  for (const key of candidates.slice(1)) {
    const a = lastOf(key);
    const b = lastOf(subject);
    if (a < b || (a === b && key === preferred)) subject = key;
  }
  return subject;
}

// A library subject as a long presentation or a short fact, its texts at `rotation`.
function educationalItem(subject, rotation, long) {
  if (long) return { subject, title: library[subject].name, kind: 'LONG_EDUCATIONAL_PRESENTATION', compact: false, chapters: presentation(subject, { long: true, rotation }) };
  const chapters = presentation(subject, { rotation });
  return { subject, title: chapters[0].title, kind: 'SHORT_EDUCATIONAL_FACT', compact: true, chapters };
}

// The camera's shot of an item; the aurora's visits (counted from 1) go to the poles in turn.
function shotOf(name, body, place, auroraVisit) {
  const shot = { name, body, ...place, orbitArc: 0.18 };
  if (auroraVisit > 0) {
    shot.pole = auroraVisit % 2 === 1 ? 1 : -1;
    shot.polarOffset = 0.55;
  }
  return shot;
}

function setStateAttribute(state) {
  const body = globalThis.document?.body;
  if (body) body.dataset.documentaryState = state;
}

export class DocumentaryDirector {
  constructor({ random = Math.random, settings = {}, memory = null } = {}) {
    this.random = random;
    this.settings = { ...editorialDefaults, ...settings };
    this.enabled = false;
    this.queue = [];
    this.current = null;
    this.opportunities = 0;
    this.lastEnded = -Infinity;
    this.returnUntil = -Infinity;
    this.serial = 0;
    this.auroraVisits = 0;
    this.prunedAt = null;
    // Subject times are monotonic, so they are never taken from storage.
    this.subjects = new Map();
    this.rotations = storedRotations(memory);
    this.history = storedHistory(memory);
    this.ledger = new EventLedger(own(memory, 'ledger'));
    this.setState('ANIMATION_DISABLED');
  }

  setState(state) {
    this.state = state;
    setStateAttribute(state);
  }

  enable(now) {
    this.enabled = true;
    this.opportunities = 0;
    this.returnUntil = -Infinity;
    void now;
    this.setState('NORMAL_EXPLORATION');
  }

  disable(manual = false) {
    this.enabled = false;
    this.queue = [];
    this.current = null;
    this.setState(manual ? 'MANUAL_CAMERA_OVERRIDE' : 'ANIMATION_DISABLED');
  }

  // Every snapshot reaches the ledger; its announcements are queued only while enabled.
  data(snapshot, wall = Date.now() / 1000) {
    const announced = this.ledger.ingest(snapshot, wall);
    if (this.enabled) this.queue = withAnnounced(this.queue, announced, wall, this.settings.maxQueue);
    return announced;
  }

  // A new shot: perhaps a fact or a long presentation begins.
  opportunity(shot, now, available = []) {
    if (!this.enabled || this.current) return null;
    this.opportunities += 1;
    const s = this.settings;
    if (this.opportunities % s.opportunityEvery !== 0 || now - this.lastEnded < s.minimumGap || this.random() > s.probability) {
      this.setState('QUIET_CINEMATIC_EXPLORATION');
      return null;
    }
    const subject = nextSubject(shot, available, this.subjects, now, s.subjectCooldown);
    if (subject === null) return null;
    const rotation = this.rotations.get(subject) ?? 0;
    this.rotations.set(subject, rotation + 1);
    return this.begin({ ...educationalItem(subject, rotation, this.random() < s.longProbability), priority: 0 }, now);
  }

  begin(item, now) {
    const n = this.serial;
    this.serial += 1;
    const subject = own(item, 'subject');
    const body = typeof subject === 'string' && Object.hasOwn(library, subject) ? library[subject].body : typeof subject === 'string' ? subject : 'earth';
    const place = SHOTS[n % SHOTS.length];
    if (subject === 'aurora') this.auroraVisits += 1;
    const shot = shotOf(item.title, body, place, subject === 'aurora' ? this.auroraVisits : 0);
    const compact = Boolean(item.compact);
    const chapters = (compact ? item.chapters.slice(0, 1) : item.chapters).map((c) => ({ ...c, duration: finite(c.duration) ? c.duration : readingSeconds(c.text, false) }));
    const duration = chapters.reduce((sum, c) => sum + c.duration, 0);
    this.current = {
      ...item,
      subject,
      compact,
      chapters,
      chapter: 0,
      content: chapters[0],
      body,
      shot,
      priority: finite(item.priority) ? item.priority : 0,
      event: item.event ?? null,
      index: n,
      started: now,
      chapterStarted: now,
      duration,
      phase: 0,
    };
    this.setState(item.kind);
    this.subjects.set(subject, now);
    this.history.push({ subject, angle: place.angle, kind: item.kind, at: now });
    if (this.history.length > HISTORY) this.history.splice(0, this.history.length - HISTORY);
    return this.current;
  }

  // The item on screen at `now`, with its chapter and phase, or null.
  tick(now, wall = Date.now() / 1000) {
    const second = Math.floor(wall);
    if (this.prunedAt !== second) {
      this.prunedAt = second;
      this.queue = this.queue.filter((event) => wall - event.queued <= QUEUE_AGE);
    }
    if (!this.enabled) return null;
    if (!this.current && this.state === 'RETURN_TO_NORMAL_ANIMATION' && now >= this.returnUntil) this.setState('NORMAL_EXPLORATION');
    const next = this.queue[0];
    if (next) {
      const idle = !this.current && now >= this.returnUntil;
      const interrupts = this.current && next.priority >= 4 && this.current.priority < 4 && now - this.current.started >= INTERRUPT_AFTER;
      if (idle || interrupts) {
        this.queue.shift();
        this.begin(eventItem(next), now);
      }
    }
    const item = this.current;
    if (!item) return null;
    while (now - item.chapterStarted >= item.chapters[item.chapter].duration) {
      item.chapterStarted += item.chapters[item.chapter].duration;
      item.chapter += 1;
      if (item.chapter >= item.chapters.length) {
        this.current = null;
        this.lastEnded = now;
        this.returnUntil = now + this.settings.returnSeconds;
        this.setState('RETURN_TO_NORMAL_ANIMATION');
        return null;
      }
    }
    item.content = item.chapters[item.chapter];
    item.phase = item.duration > 0 ? Math.min(1, (now - item.started) / item.duration) : 1;
    return item;
  }

  save() {
    return {
      subjects: Object.fromEntries(this.subjects),
      rotations: Object.fromEntries(this.rotations),
      history: this.history.slice(),
      ledger: this.ledger.save(),
    };
  }
}
