// Positions of the extra bodies from hourly JPL samples: Hermite interpolation
// and the page-side cache of one day of samples per body.
import { finite, own } from '../../shared/guards.js';
import { extraBodies } from './science.js';

const DAY = 86400;
// Horizons answers hourly; a wider gap means a sample is missing.
const MAX_GAP = 3601;
const CAPACITY = 32;

const triple = (v) => Array.isArray(v) && v.length === 3 && v.every(finite);

export function interpolateEphemeris(data, time) {
  const samples = own(data, 'samples');
  if (!Array.isArray(samples) || samples.length < 2 || !finite(time)) return null;
  for (let i = 0; i + 1 < samples.length; i += 1) {
    const a = samples[i];
    const b = samples[i + 1];
    const ta = own(a, 't');
    const tb = own(b, 't');
    if (!(ta <= time && time <= tb)) continue;
    const h = tb - ta;
    const pa = own(a, 'p'); const va = own(a, 'v');
    const pb = own(b, 'p'); const vb = own(b, 'v');
    if (!(h > 0 && h <= MAX_GAP) || !triple(pa) || !triple(va) || !triple(pb) || !triple(vb)) return null;
    const f = (time - ta) / h;
    const f2 = f * f;
    const f3 = f2 * f;
    const h00 = 2 * f3 - 3 * f2 + 1;
    const h10 = f3 - 2 * f2 + f;
    const h01 = -2 * f3 + 3 * f2;
    const h11 = f3 - f2;
    return [0, 1, 2].map((k) => h00 * pa[k] + h10 * h * va[k] + h01 * pb[k] + h11 * h * vb[k]);
  }
  return null;
}

const knownIds = new Set(extraBodies.map(({ id }) => id));

// invoke: the IPC bridge's (command, args) → promise, or null outside the desktop program.
export function createEphemerisCache(invoke) {
  const entries = new Map();
  let running = false;
  let generation = 0;
  const keyOf = (id, time) => `${id}:${Math.floor(time / DAY)}`;

  function get(id, time) {
    if (typeof id !== 'string' || !finite(time)) return undefined;
    return entries.get(keyOf(id, time));
  }

  async function load(id, time) {
    if (typeof id !== 'string' || !knownIds.has(id) || !finite(time)) throw new Error('Unsupported ephemeris request');
    const key = keyOf(id, time);
    if (entries.has(key)) return entries.get(key);
    if (typeof invoke !== 'function') throw new Error('JPL data requires the signed-in Desktop application');
    if (running) throw new Error('JPL download in progress. Try again shortly.');
    running = true;
    const started = generation;
    try {
      const day = Math.floor(time / DAY);
      const reply = await invoke('solar_ephemeris', { body: id, day });
      if (started !== generation) throw new Error('Session changed while loading position');
      if (own(reply, 'body') !== id || own(reply, 'day') !== day || interpolateEphemeris(reply, time) === null) {
        throw new Error('Position unavailable: missing or invalid JPL samples');
      }
      if (entries.size >= CAPACITY) entries.delete(entries.keys().next().value);
      entries.set(key, reply);
      return reply;
    } catch (err) {
      if (started !== generation) throw new Error('Session changed while loading position');
      throw err;
    } finally {
      running = false;
    }
  }

  function clear() {
    entries.clear();
    generation += 1;
  }

  return { get, load, clear };
}
