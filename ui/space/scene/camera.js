// The space view's own camera: a view on a centre (a body, the Sun–Earth pair,
// a panned point or a film shot) from spherical angles and a radius, eased
// toward their targets, with a short history of earlier views. Its parts are
// in camera/: the fit of the pair, zoom and its limits, the view offset, the
// motion between views, the history, the bodies as it reads them, the goal,
// the overview, the commanded views, the drag and the wheel, and the film shots.
import { finite } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { SOLAR_FOCUS, SPACE_CINEMATIC_STATE, send } from '../../shared/events.js';
import { limitsOf } from './camera/zoom.js';
import { createViewOffset } from './camera/offset.js';
import { clampPolar, easeShare, easeView, eyeOf, pushOut, standOnGoal } from './camera/motion.js';
import { HISTORY_LIMIT, createViewHistory } from './camera/history.js';
import { createBodyReader, readVector, valid } from './camera/body-reader.js';
import { createGoal, goalCentre } from './camera/goal.js';
import { createOverview } from './camera/overview.js';
import { createMoves } from './camera/moves.js';
import { createGestures } from './camera/gestures.js';
import { aimShot } from './camera/shot.js';

export { halfField, overviewRadius, fittedRadius } from './camera/fit.js';
export { frameRadius, stormRadius, zoomRadius } from './camera/zoom.js';
export { POLAR_MARGIN, clampPolar } from './camera/motion.js';
export { HISTORY_LIMIT } from './camera/history.js';
export { EASE_RATE } from './camera/goal.js';
export { STORM_RATE } from './camera/moves.js';

export const CINEMATIC_RATE = 0.035;

// options.freeArea: the part of the window no panel covers (see free-area.js), or null.
export function createSpaceCamera(camera, bodies, { freeArea = () => null } = {}) {
  const flags = { active: false, physical: false, cinematic: false };
  const offset = createViewOffset(camera);
  const reduced = () => Boolean(window.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
  const scratch = { a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3(), up: new THREE.Vector3(0, 1, 0), q: new THREE.Quaternion(), base: new THREE.Vector3(), heading: new THREE.Vector3(), point: new THREE.Vector3(), eye: new THREE.Vector3() };
  // The view now and the view it eases to (camera/goal.js).
  const goal = createGoal();
  const now = { centre: new THREE.Vector3(), azimuth: 0, polar: 1.2, radius: 25 };
  const history = createViewHistory(HISTORY_LIMIT);
  // The goal as easeView reads it this frame.
  const aim = { centre: null, azimuth: 0, polar: 0, radius: 1 };
  // Whether the last frame left the view where its goal is (the pictures a test or a benchmark reads stand still).
  let settled = false;
  const reader = createBodyReader(bodies, scratch);
  const overview = createOverview({ camera, goal, reader, freeArea, flags, scratch });
  function stopCinematic() {
    if (!flags.cinematic) return;
    flags.cinematic = false;
    send(SPACE_CINEMATIC_STATE, false);
  }
  const moves = createMoves({ goal, reader, overview, history, flags, stopCinematic, scratch });

  const { drag, zoom } = createGestures({ camera, goal, reader, overview, flags, stopCinematic, clampCentre: moves.clampCentre, scratch });

  function update(dt) {
    if (!flags.active) return;
    const step = Math.min(0.1, Math.max(0, finite(dt) ? dt : 0));
    if (flags.cinematic && !reduced()) goal.azimuth += CINEMATIC_RATE * step;
    const k = easeShare(step, goal.rate);
    overview.refit();
    offset.follow(overview.area(), k);
    aim.centre = goalCentre(goal, reader, flags.physical, scratch, scratch.d);
    aim.azimuth = goal.azimuth;
    aim.polar = goal.polar;
    aim.radius = goal.radius;
    easeView(now, aim, k);
    const reached = standOnGoal(now, aim);
    place();
    settled = offset.settled && reached;
  }

  function place() {
    pushOut(eyeOf(now, camera.position), reader.spheres(), limitsOf(flags.physical).clearance, scratch.b);
    camera.lookAt(now.centre);
    const focused = goal.body ? reader.radiusOf(goal.body) : null;
    const near = flags.physical ? limitsOf(true).near(focused ?? 1) : 0.01;
    if (camera.near !== near) {
      camera.near = near;
      camera.updateProjectionMatrix?.();
    }
  }
  function snap() {
    goalCentre(goal, reader, flags.physical, scratch, now.centre);
    now.azimuth = goal.azimuth;
    now.polar = goal.polar;
    now.radius = goal.radius;
  }

  return {
    get active() {
      return flags.active;
    },
    enter() {
      const was = flags.active;
      flags.active = true;
      settled = false;
      history.clear();
      overview.show();
      if (!was) {
        // Start from where the Pulse camera is, so the hand-over glides.
        now.centre.set(0, 0, 0);
        const r = camera.position.length();
        now.radius = r > 0 ? r : goal.radius;
        now.azimuth = Math.atan2(camera.position.x, camera.position.z);
        now.polar = clampPolar(r > 0 ? Math.acos(Math.max(-1, Math.min(1, camera.position.y / r))) : goal.polar);
      }
      send(SOLAR_FOCUS, goal.focus);
    },
    leave() {
      flags.active = false;
      goal.fit = null;
      offset.clear();
      stopCinematic();
      history.clear();
      if (camera.near !== 0.01) {
        camera.near = 0.01;
        camera.updateProjectionMatrix?.();
      }
    },
    select: moves.select,
    preset: moves.preset,
    storm: moves.storm,
    frame: moves.frame,
    back: moves.back,
    lookDirection: moves.lookDirection,
    cinematic(flag) {
      const next = flag === true;
      if (next === flags.cinematic) return;
      flags.cinematic = next;
      send(SPACE_CINEMATIC_STATE, flags.cinematic);
    },
    configure(flag) {
      const next = flag === true;
      if (next === flags.physical) return;
      flags.physical = next;
      history.clear();
      overview.show();
      snap();
      if (flags.active) send(SOLAR_FOCUS, goal.focus);
    },
    // The origin of the physical scene moved by `vector`: fixed points move with it.
    shift(vector) {
      const v = readVector(vector, scratch.a);
      if (!valid(v) || v.lengthSq() === 0) return;
      if (!goal.body) goal.centre.add(v);
      now.centre.add(v);
      for (const entry of history.fixed()) entry.centre.add(v);
    },
    surface: moves.surface,
    drag,
    zoom,
    update,
    // Places a film shot (the documentary's record) at a phase from 0 to 1.
    animationShot(shot, phase) {
      if (!flags.active || !shot || typeof shot !== 'object') return;
      aimShot(goal, shot, phase, { reader, camera, physical: flags.physical, scratch });
    },
    get state() {
      return {
        focus: goal.focus,
        azimuth: +now.azimuth.toFixed(4),
        polar: +now.polar.toFixed(4),
        radius: +now.radius.toFixed(4),
        target: +goal.radius.toFixed(4),
        cinematic: flags.cinematic,
        physical: flags.physical,
        history: history.length,
        fit: goal.fit === null ? null : +goal.fit.toFixed(4),
        settled: flags.active && settled,
      };
    },
  };
}
