// The views the space camera goes to on a command: a body, an Earth preset,
// the storm view, a framed point, a point above a surface, a direction to
// look along. Each keeps the view it leaves in the history and stops the
// cinematic turn; those that change the focus say so ("cv-solar-focus").
// "back" returns to the newest view of the history.
import { finite } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { SOLAR_FOCUS, SPACE_RESTORE_FOCUS, send } from '../../../shared/events.js';
import { BODY_VIEW, frameRadius, limitsOf, stormRadius } from './zoom.js';
import { focusOn, restoreView, setDirection, viewOf } from './goal.js';
import { readVector, valid } from './body-reader.js';

export const STORM_RATE = 1.25;

// goal: goal.js; reader: body-reader.js; overview: overview.js; history:
// history.js; flags: { physical }; stopCinematic(); scratch: the camera's scratch vectors.
export function createMoves({ goal, reader, overview, history, flags, stopCinematic, scratch }) {
  const leave = () => {
    stopCinematic();
    history.push(viewOf(goal));
  };
  const told = () => send(SOLAR_FOCUS, goal.focus);
  const clampCentre = () => {
    const limit = limitsOf(flags.physical).pan;
    if (goal.centre.length() > limit) goal.centre.setLength(limit);
  };

  function select(name) {
    if (typeof name !== 'string') return;
    leave();
    if (name === 'overview') overview.show();
    else {
      const found = reader.body(name, scratch.a);
      if (!found) return void history.pop();
      focusOn(goal, name, name);
      goal.radius = BODY_VIEW * found.radius;
    }
    told();
  }

  function preset(name) {
    if (typeof name !== 'string') return;
    leave();
    const earthRadius = reader.radiusOf('earth') ?? 1;
    const sunward = reader.toward('earth', 'sun', scratch.c).clone();
    if (name === 'sun-observation') {
      focusOn(goal, 'sun', 'sun');
      setDirection(goal, sunward.negate(), scratch);
      goal.radius = BODY_VIEW * (reader.radiusOf('sun') ?? 1.25);
    } else if (name === 'north' || name === 'south') {
      focusOn(goal, 'earth', 'earth');
      const pole = new THREE.Vector3(0, name === 'north' ? 1 : -1, 0);
      const q = reader.records().earth?.quaternion;
      if (q && typeof q === 'object' && [q.x, q.y, q.z, q.w].every(finite)) pole.applyQuaternion(scratch.q.set(q.x, q.y, q.z, q.w));
      setDirection(goal, pole, scratch);
      goal.radius = 2.4 * earthRadius;
    } else {
      focusOn(goal, 'earth', 'earth');
      const night = name === 'night' || name === 'tail';
      setDirection(goal, night ? sunward.negate() : sunward, scratch);
      goal.radius = (name === 'night' ? BODY_VIEW : 35) * earthRadius;
    }
    goal.radius = Math.min(limitsOf(flags.physical).far, goal.radius);
    told();
  }

  // A view onto Earth from the Sun's side, a little above the ecliptic and to one side.
  function storm(g, extent) {
    leave();
    focusOn(goal, 'earth', 'earth');
    const sunward = reader.toward('earth', 'sun', scratch.b);
    const side = scratch.a.crossVectors(scratch.up, sunward);
    if (side.lengthSq() === 0) side.set(0, 0, 1);
    setDirection(goal, side.normalize().multiplyScalar(0.55).add(sunward).addScaledVector(scratch.up, 0.45), scratch);
    goal.radius = Math.min(limitsOf(flags.physical).far, stormRadius(Number(g), Number(extent)));
    goal.rate = STORM_RATE;
    told();
  }

  function frame(centre, extent) {
    const c = readVector(centre, scratch.a);
    if (!valid(c)) return;
    leave();
    focusOn(goal, 'pan', null);
    goal.centre.copy(c);
    clampCentre();
    goal.radius = frameRadius(Number(extent), flags.physical);
  }

  // Above a point of a body's surface: direction is the point's outward unit vector.
  function surface(name, direction) {
    const found = reader.body(name, scratch.a);
    const d = readVector(direction, scratch.b);
    if (!found || !valid(d)) return;
    leave();
    focusOn(goal, name, name);
    setDirection(goal, d, scratch);
    goal.radius = 2.4 * found.radius;
    told();
  }

  // Looks along a direction (a star's): the centre stays and the camera moves to its far side.
  function lookDirection(direction) {
    const d = readVector(direction, scratch.b);
    if (!valid(d) || d.lengthSq() === 0) return;
    leave();
    setDirection(goal, d.negate(), scratch);
  }

  // Back to the previous view ("cv-space-restore-focus" says its focus).
  function back() {
    stopCinematic();
    const previous = history.pop();
    if (!previous) return;
    restoreView(goal, previous);
    send(SPACE_RESTORE_FOCUS, goal.focus);
  }

  return { select, preset, storm, frame, surface, lookDirection, back, clampCentre };
}
