// The view the space camera eases to, and its small changes: a focus, a
// centre (a body's position plus an offset, or a fixed point), the
// spherical angles and radius, the overview's zoom factor and the easing rate.
import * as THREE from '../../../vendor/three.module.js';
import { clampPolar } from './motion.js';
import { valid } from './body-reader.js';

export const EASE_RATE = 7;

// fit: the overview's zoom as a factor of the distance that fits the pair
// into the free area, which it follows; null when the distance follows nothing.
export function createGoal() {
  return { focus: 'overview', body: null, centre: new THREE.Vector3(), offset: new THREE.Vector3(), azimuth: 0, polar: 1.2, radius: 25, fit: null, rate: EASE_RATE };
}

// The goal looking along a direction from its centre outward (scratch.c is used).
export function setDirection(goal, direction, scratch) {
  const d = scratch.c.copy(direction);
  if (!valid(d) || d.lengthSq() === 0) return;
  d.normalize();
  goal.polar = clampPolar(Math.acos(Math.max(-1, Math.min(1, d.y))));
  goal.azimuth = Math.atan2(d.x, d.z);
}

export function focusOn(goal, focus, name) {
  goal.fit = null;
  goal.focus = focus;
  goal.body = name;
  goal.offset.set(0, 0, 0);
  goal.rate = EASE_RATE;
}

// Where the goal's centre is this frame, into out: its body's position plus
// the offset, the middle of the Sun–Earth pair on the educational overview,
// else its fixed centre. reader: body-reader.js (scratch.a is used).
export function goalCentre(goal, reader, physical, scratch, out) {
  if (goal.body && reader.body(goal.body, out)) return out.add(goal.offset);
  if (goal.focus === 'overview' && !physical) {
    const sun = reader.body('sun', scratch.a);
    const earth = reader.body('earth', out);
    if (sun && earth) return out.add(scratch.a).multiplyScalar(0.5);
  }
  return out.copy(goal.centre);
}

// A copy of the goal for the history, and the goal set back to one.
export const viewOf = (goal) => ({ focus: goal.focus, body: goal.body, centre: goal.centre.clone(), offset: goal.offset.clone(), azimuth: goal.azimuth, polar: goal.polar, radius: goal.radius, fit: goal.fit });
export function restoreView(goal, view) {
  goal.focus = view.focus;
  goal.body = view.body;
  goal.centre.copy(view.centre);
  goal.offset.copy(view.offset);
  goal.azimuth = view.azimuth;
  goal.polar = view.polar;
  goal.radius = view.radius;
  goal.fit = view.fit ?? null;
  goal.rate = EASE_RATE;
}
