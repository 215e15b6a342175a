// A snapshot of solar_state cut to a chosen moment, and the model run and
// arrival that belong to a CME at that moment.
import { finite, own } from '../../shared/guards.js';
import { fresh, maxAge } from './solar-data.js';
import { simulateCme } from './cme-simulation.js';


const TIMED_ROWS = new Set(['mag', 'wind', 'kp', 'kp3h', 'xray', 'dst', 'flare', 'regions', 'holes', 'holesHv', 'holesLocal']);
const LAUNCH_KEYS = ['speed', 'longitude', 'latitude', 'halfAngle'];

// A stamp that is not a number (null included) never counts as before the time.
const until = (row, key, time) => finite(own(row, key)) && row[key] <= time;
const rowsUntil = (data, key, time) => (Array.isArray(data) ? data.filter((row) => until(row, key, time)) : []);

function cutCmes(data, time, live) {
  const out = [];
  for (const record of Array.isArray(data) ? data : []) {
    if (!until(record, 'start', time)) continue;
    if (!live && finite(own(record, 'updated')) && record.updated > time) {
      const hidden = { ...record, analysisUnavailable: true };
      for (const key of LAUNCH_KEYS) hidden[key] = null;
      out.push(hidden);
    } else {
      out.push(record);
    }
  }
  return out;
}

function nonEmpty(data) {
  if (data === null || data === undefined) return false;
  if (Array.isArray(data)) return data.length > 0;
  if (typeof data === 'object') return Object.keys(data).length > 0;
  return true;
}

// The newest recorded value of a feed at or before the time, the current one included.
function replayed(feed, time) {
  let best = null;
  const consider = (at, data) => {
    if (finite(at) && at <= time && nonEmpty(data) && (best === null || at >= best.at)) best = { at, data };
  };
  const history = own(feed, 'history');
  if (Array.isArray(history)) for (const sample of history) consider(own(sample, 'at'), own(sample, 'data'));
  consider(own(feed, 'checked'), own(feed, 'data'));
  return { ...feed, data: best ? best.data : null, checked: best ? best.at : null, replay: true, error: null };
}

function cutFeed(key, feed, time, live) {
  let cut;
  if (TIMED_ROWS.has(key)) cut = { ...feed, data: rowsUntil(own(feed, 'data'), 't', time) };
  else if (key === 'cme') cut = { ...feed, data: cutCmes(own(feed, 'data'), time, live) };
  else if (key === 'models') cut = { ...feed, data: rowsUntil(own(feed, 'data'), 'completed', time) };
  else if (!live) return replayed(feed, time);
  else return feed;
  cut.replay = !live;
  if (!live) cut.error = null;
  return cut;
}

export function atTime(snapshot, time, live) {
  const feeds = {};
  const source = own(snapshot, 'feeds');
  if (source !== null && typeof source === 'object') {
    for (const key of Object.keys(source)) feeds[key] = cutFeed(key, source[key], time, Boolean(live));
  }
  if (Object.hasOwn(feeds, 'kp3h') && !fresh(feeds.kp, 'kp', time) && fresh(feeds.kp3h, 'kp3h', time)) {
    feeds.kp = { ...feeds.kp3h, kind: 'estimated3h', ageLimit: maxAge.kp3h };
  }
  return { ...snapshot, feeds, selectedTime: time, live: Boolean(live) };
}

function ownModels(cme) {
  const models = own(cme, 'models');
  return Array.isArray(models) ? models : [];
}

function catalogModels(cme, feeds) {
  const id = own(cme, 'id');
  const rows = own(own(feeds, 'models'), 'data');
  if (!Array.isArray(rows)) return [];
  return rows.filter((row) => {
    const ids = own(row, 'cmeIds');
    return Array.isArray(ids) && ids.includes(id);
  });
}

export function modelFor(cme, feeds, time) {
  let best = null;
  for (const model of [...catalogModels(cme, feeds), ...ownModels(cme)]) {
    const completed = own(model, 'completed');
    if (!finite(completed) || completed > time) continue;
    if (best === null || completed > best.completed) best = model;
  }
  return best;
}

export function cmeStatus(cme, feeds, time) {
  const model = modelFor(cme, feeds, time);
  const updated = own(cme, 'updated');
  const ownArrival = own(cme, 'arrival');
  const forecastSuperseded = model !== null && own(cme, 'status') === 'analyzed'
    && (ownArrival === null || ownArrival === undefined) && finite(updated) && updated > model.completed;
  const modelArrival = model === null ? null : own(model, 'arrival');
  const arrival = forecastSuperseded || !finite(modelArrival) ? null : modelArrival;
  const prior = own(cme, 'priorEarthForecastAt');
  const previouslyEarthDirected = (finite(prior) && prior <= time)
    || [...catalogModels(cme, feeds), ...ownModels(cme)].some((m) => until(m, 'completed', time) && finite(own(m, 'arrival')));
  const illustration = simulateCme(cme, time);
  const ids = model === null ? null : own(model, 'cmeIds');
  return {
    model,
    forecastSuperseded,
    arrival,
    previouslyEarthDirected,
    coneMiss: illustration === null ? null : illustration.coneMiss,
    earthDirected: arrival !== null,
    arrivalPending: arrival !== null && arrival >= time,
    arrivalPassed: arrival !== null && arrival < time,
    shared: Array.isArray(ids) && ids.length !== 1,
    position: null,
    reason: 'Position unavailable',
  };
}
