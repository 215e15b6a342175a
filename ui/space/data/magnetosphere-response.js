// The modelled magnetopause of the selected snapshot: proton pressure from L1
// wind and the Shue (1998) boundary for the GSM Bz, with no propagation shift.
import { own } from '../../shared/guards.js';
import { metric } from './solar-data.js';
import { protonPressure, shue98 } from './science.js';

const ALIGNMENT = 120;

export function boundaryScale(r0, physical) {
  if (physical) return 1;
  return Math.max(0.22, 1.12 / r0);
}

const invalid = (reason) => ({ valid: false, reason });

export function magnetosphereResponse(snapshot, time) {
  const feeds = own(snapshot, 'feeds');
  const speed = metric(feeds, 'wind', 'speed', time);
  const density = metric(feeds, 'wind', 'density', time);
  const bz = metric(feeds, 'mag', 'bz', time);
  if (!speed.valid || !density.valid || !bz.valid) return invalid('Fresh, coherent wind and GSM Bz measurements are required.');
  const times = [speed.t, density.t, bz.t];
  if (Math.max(...times) - Math.min(...times) > ALIGNMENT) return invalid('Wind and magnetic samples are not time aligned.');
  const pressure = protonPressure(density.value, speed.value);
  const boundary = pressure === null ? null : shue98(bz.value, pressure, 0);
  if (boundary === null) return invalid('Inputs are outside the supported empirical-model range.');
  return {
    valid: true,
    pressure,
    bz: bz.value,
    speed: speed.value,
    density: density.value,
    r0: boundary.r0,
    alpha: boundary.alpha,
    time: Math.min(...times),
    archive: Boolean(own(snapshot, 'archive')),
    classification: 'MODELLED',
    attribution: null,
    reconnection: null,
  };
}

export function easeBoundary(current, target, dt, snap) {
  if (!current || snap) return { r0: target.r0, alpha: target.alpha };
  const step = Math.min(0.1, Math.max(0, Number.isFinite(dt) ? dt : 0));
  const k = 1 - Math.exp(-4 * step);
  return { r0: current.r0 + (target.r0 - current.r0) * k, alpha: current.alpha + (target.alpha - current.alpha) * k };
}
