// Distances of the space camera and their limits: the wheel's step, the
// overview's zoom as a factor of its fitted distance, the storm and frame views.
import { finite } from '../../../shared/guards.js';

export const BODY_VIEW = 3.8;

// Limits of the two scales: educational first, physical second.
const LIMITS = {
  educational: { far: 70, pan: 40, frameMax: 70, zoomGap: (r) => r + 0.12, clearance: (r) => r + 0.09, near: () => 0.01 },
  physical: { far: 3000000, pan: 4000000, frameMax: 3000000, zoomGap: (r) => 1.03 * r, clearance: (r) => r + Math.max(0.01 * r, 0.000001), near: (r) => 0.001 * r },
};
export const limitsOf = (physical) => (physical ? LIMITS.physical : LIMITS.educational);

// One wheel step: the radius times e^(0.001 delta), kept off the focused body and inside the scene.
export function zoomRadius(radius, delta, bodyRadius, physical) {
  const limits = limitsOf(physical);
  const floor = finite(bodyRadius) && bodyRadius > 0 ? limits.zoomGap(bodyRadius) : physical ? 0.001 : 0.12;
  const next = radius * Math.exp(0.001 * (finite(delta) ? delta : 0));
  return Math.min(limits.far, Math.max(floor, next));
}

// One wheel step on the overview, as a factor of the distance that fits the
// pair (1: fitted, above 1: farther). The fitted distance keeps following the
// free area, so a step never undoes the fit it was taken from. Inward the
// factor stops at `inner`, where a body would leave the free area.
export function zoomFactor(factor, delta, fit, physical, inner = 0) {
  const floor = finite(inner) && inner > 0 ? inner : 0;
  const f = Math.max(floor, finite(factor) && factor > 0 ? factor : 1);
  if (!(fit > 0)) return f;
  return Math.max(floor, zoomRadius(fit * f, delta, null, physical) / fit);
}

// The overview's inner limit as a factor of its fit: the nearest distance at
// which both bodies show whole in the free area, never beyond the fit itself.
export function innerFactor(nearest, fit) {
  if (!(fit > 0) || !finite(nearest) || !(nearest > 0)) return 0;
  return Math.min(1, nearest / fit);
}

// The overview's distance from its fit and factor, inside the scene's limits.
export function zoomedRadius(fit, factor, physical) {
  const limits = limitsOf(physical);
  return Math.min(limits.far, Math.max(physical ? 0.001 : 0.12, fit * (finite(factor) && factor > 0 ? factor : 1)));
}

export function stormRadius(g, extent) {
  if (!(g > 0) || !finite(extent)) return BODY_VIEW;
  return Math.max(BODY_VIEW, extent * (8.8 + 0.1 * g));
}

export function frameRadius(extent, physical) {
  const r = 2.8 * (finite(extent) ? extent : 0);
  return Math.min(limitsOf(physical).frameMax, Math.max(1, r));
}
