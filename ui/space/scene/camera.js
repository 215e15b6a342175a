// The space view's own camera: a view on a centre (a body, the Sun–Earth pair,
// a panned point or a film shot) from spherical angles and a radius, eased
// toward their targets, with a short history of earlier views. Its parts are
// in camera/: the fit of the pair, zoom and its limits, the view offset, the
// motion between views and the history.
import { finite } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { SOLAR_FOCUS, SPACE_CINEMATIC_STATE, SPACE_RESTORE_FOCUS, send } from '../../shared/events.js';
import { halfField, nearestRadius, overviewRadius, pairRadius } from './camera/fit.js';
import { BODY_VIEW, frameRadius, innerFactor, limitsOf, stormRadius, zoomFactor, zoomRadius, zoomedRadius } from './camera/zoom.js';
import { createViewOffset } from './camera/offset.js';
import { clampPolar, easeShare, easeView, eyeOf, pushOut, wrap } from './camera/motion.js';
import { HISTORY_LIMIT, createViewHistory } from './camera/history.js';

export { halfField, overviewRadius, fittedRadius } from './camera/fit.js';
export { frameRadius, stormRadius, zoomRadius } from './camera/zoom.js';
export { POLAR_MARGIN, clampPolar } from './camera/motion.js';
export { HISTORY_LIMIT } from './camera/history.js';

export const EASE_RATE = 7;
export const STORM_RATE = 1.25;
export const CINEMATIC_RATE = 0.035;
const ROTATE_PER_PIXEL = 0.005;
const PAN_PER_PIXEL = 0.001;

function readVector(v, out) {
  if (Array.isArray(v) && v.length >= 3) return out.set(Number(v[0]), Number(v[1]), Number(v[2]));
  if (v && typeof v === 'object') return out.set(Number(v.x), Number(v.y), Number(v.z));
  return out.set(NaN, NaN, NaN);
}
const valid = (v) => Number.isFinite(v.x) && Number.isFinite(v.y) && Number.isFinite(v.z);

// options.freeArea: the part of the window no panel covers (see free-area.js), or null.
export function createSpaceCamera(camera, bodies, { freeArea = () => null } = {}) {
  let active = false;
  // The overview's zoom as a factor of the distance that fits the pair into the
  // free area, which it follows; null when the distance follows nothing.
  let fit = null;
  const offset = createViewOffset(camera);
  let physical = false;
  let cinematic = false;
  let rate = EASE_RATE;
  const reduced = () => Boolean(window.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
  // The view now and the view it eases to: focus, centre (a body's position plus offset, or fixed), angles, radius.
  const goal = { focus: 'overview', body: null, centre: new THREE.Vector3(), offset: new THREE.Vector3(), azimuth: 0, polar: 1.2, radius: 25 };
  const now = { centre: new THREE.Vector3(), azimuth: 0, polar: 1.2, radius: 25 };
  const history = createViewHistory(HISTORY_LIMIT);
  // The goal as easeView reads it this frame.
  const aim = { centre: null, azimuth: 0, polar: 0, radius: 1 };
  // Whether the last frame left the view where its goal is (the pictures a test or a benchmark reads stand still).
  let settled = false;
  const scratch = { a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3(), up: new THREE.Vector3(0, 1, 0), q: new THREE.Quaternion(), base: new THREE.Vector3(), heading: new THREE.Vector3(), point: new THREE.Vector3(), eye: new THREE.Vector3() };

  const records = () => {
    try {
      const b = typeof bodies === 'function' ? bodies() : bodies;
      return b && typeof b === 'object' ? b : {};
    } catch {
      return {};
    }
  };
  // A body's position into `out` and its radius, or null when it has none.
  function body(name, out) {
    const list = records();
    if (typeof name !== 'string' || !Object.hasOwn(list, name)) return null;
    const record = list[name];
    if (!record || typeof record !== 'object') return null;
    readVector(record.position, out);
    const radius = Number(record.radius);
    if (!valid(out) || !(radius > 0)) return null;
    return { radius, quaternion: record.quaternion };
  }
  const radiusOf = (name) => body(name, scratch.d)?.radius ?? null;

  // Where the goal's centre is this frame.
  function goalCentre(out) {
    if (goal.body && body(goal.body, out)) return out.add(goal.offset);
    if (goal.focus === 'overview' && !physical) {
      const sun = body('sun', scratch.a);
      const earth = body('earth', out);
      if (sun && earth) return out.add(scratch.a).multiplyScalar(0.5);
    }
    return out.copy(goal.centre);
  }

  const view = () => ({ focus: goal.focus, body: goal.body, centre: goal.centre.clone(), offset: goal.offset.clone(), azimuth: goal.azimuth, polar: goal.polar, radius: goal.radius, fit });
  const remember = () => history.push(view());
  function stopCinematic() {
    if (!cinematic) return;
    cinematic = false;
    send(SPACE_CINEMATIC_STATE, false);
  }
  function setDirection(direction) {
    const d = scratch.c.copy(direction);
    if (!valid(d) || d.lengthSq() === 0) return;
    d.normalize();
    goal.polar = clampPolar(Math.acos(Math.max(-1, Math.min(1, d.y))));
    goal.azimuth = Math.atan2(d.x, d.z);
  }
  function focusOn(focus, name) {
    fit = null;
    goal.focus = focus;
    goal.body = name;
    goal.offset.set(0, 0, 0);
    rate = EASE_RATE;
  }
  // The unit vector from `from` toward `to` into out (world +x when either is missing).
  function toward(from, to, out) {
    const a = body(from, scratch.a);
    const b = body(to, scratch.b);
    if (!a || !b) return out.set(from === 'sun' ? 1 : -1, 0, 0);
    out.copy(scratch.b).sub(scratch.a);
    return out.lengthSq() > 0 ? out.normalize() : out.set(1, 0, 0);
  }

  function overview() {
    focusOn('overview', null);
    goal.centre.set(0, 0, 0);
    goal.radius = overviewRadius(camera.fov ?? 38, camera.aspect ?? 1, physical, radiusOf('sun') ?? 1.25, radiusOf('earth') ?? 1);
    fit = physical ? null : 1;
    fitOverview();
    if (!physical) {
      goal.azimuth = 0;
      goal.polar = 1.2;
    }
  }

  // The free area while the educational overview is shown.
  function overviewArea() {
    if (!active || physical || goal.focus !== 'overview') return null;
    try {
      return freeArea();
    } catch {
      return null;
    }
  }
  // The distance that fits the pair into the free area (the whole window without one).
  const fittedDistance = () => pairRadius(camera.fov ?? 38, camera.aspect ?? 1, overviewArea(), radiusOf('sun') ?? 1.25, radiusOf('earth') ?? 1);
  // The overview's inner limit as a factor of the fitted distance: nearer, the
  // Sun or the Earth would leave the free area (the goal's view decides).
  function overviewInner(distance) {
    if (physical) return 0;
    const centre = goalCentre(scratch.c);
    let nearest = 0;
    for (const name of ['sun', 'earth']) {
      const found = body(name, scratch.a);
      if (!found) continue;
      const offset = scratch.a.sub(centre);
      nearest = Math.max(nearest, nearestRadius(camera.fov ?? 38, camera.aspect ?? 1, overviewArea(), goal.azimuth, goal.polar, offset, found.radius));
    }
    return innerFactor(nearest, distance);
  }
  function fitOverview() {
    if (fit === null || goal.focus !== 'overview') return;
    const distance = fittedDistance();
    goal.radius = zoomedRadius(distance, Math.max(fit, overviewInner(distance)), physical);
  }

  function select(name) {
    if (typeof name !== 'string') return;
    stopCinematic();
    remember();
    if (name === 'overview') overview();
    else {
      const found = body(name, scratch.a);
      if (!found) return void history.pop();
      focusOn(name, name);
      goal.radius = BODY_VIEW * found.radius;
    }
    send(SOLAR_FOCUS, goal.focus);
  }

  function preset(name) {
    if (typeof name !== 'string') return;
    stopCinematic();
    remember();
    const earthRadius = radiusOf('earth') ?? 1;
    const sunward = toward('earth', 'sun', scratch.c).clone();
    if (name === 'sun-observation') {
      focusOn('sun', 'sun');
      setDirection(sunward.negate());
      goal.radius = BODY_VIEW * (radiusOf('sun') ?? 1.25);
    } else if (name === 'north' || name === 'south') {
      focusOn('earth', 'earth');
      const pole = new THREE.Vector3(0, name === 'north' ? 1 : -1, 0);
      const q = records().earth?.quaternion;
      if (q && typeof q === 'object' && [q.x, q.y, q.z, q.w].every(finite)) pole.applyQuaternion(scratch.q.set(q.x, q.y, q.z, q.w));
      setDirection(pole);
      goal.radius = 2.4 * earthRadius;
    } else {
      focusOn('earth', 'earth');
      const night = name === 'night' || name === 'tail';
      setDirection(night ? sunward.negate() : sunward);
      goal.radius = (name === 'night' ? BODY_VIEW : 35) * earthRadius;
    }
    goal.radius = Math.min(limitsOf(physical).far, goal.radius);
    send(SOLAR_FOCUS, goal.focus);
  }

  // A view onto Earth from the Sun's side, a little above the ecliptic and to one side.
  function storm(g, extent) {
    stopCinematic();
    remember();
    focusOn('earth', 'earth');
    const sunward = toward('earth', 'sun', scratch.b);
    const side = scratch.a.crossVectors(scratch.up, sunward);
    if (side.lengthSq() === 0) side.set(0, 0, 1);
    setDirection(side.normalize().multiplyScalar(0.55).add(sunward).addScaledVector(scratch.up, 0.45));
    goal.radius = Math.min(limitsOf(physical).far, stormRadius(Number(g), Number(extent)));
    rate = STORM_RATE;
    send(SOLAR_FOCUS, goal.focus);
  }

  function frame(centre, extent) {
    const c = readVector(centre, scratch.a);
    if (!valid(c)) return;
    stopCinematic();
    remember();
    focusOn('pan', null);
    goal.centre.copy(c);
    clampCentre();
    goal.radius = frameRadius(Number(extent), physical);
  }

  // Above a point of a body's surface: direction is the point's outward unit vector.
  function surface(name, direction) {
    const found = body(name, scratch.a);
    const d = readVector(direction, scratch.b);
    if (!found || !valid(d)) return;
    stopCinematic();
    remember();
    focusOn(name, name);
    setDirection(d);
    goal.radius = 2.4 * found.radius;
    send(SOLAR_FOCUS, goal.focus);
  }

  // Looks along a direction (a star's): the centre stays and the camera moves to its far side.
  function lookDirection(direction) {
    const d = readVector(direction, scratch.b);
    if (!valid(d) || d.lengthSq() === 0) return;
    stopCinematic();
    remember();
    setDirection(d.negate());
  }

  function clampCentre() {
    const limit = limitsOf(physical).pan;
    if (goal.centre.length() > limit) goal.centre.setLength(limit);
  }

  function drag(dx, dy, pan) {
    if (!active) return;
    const x = finite(dx) ? dx : 0;
    const y = finite(dy) ? dy : 0;
    stopCinematic();
    if (!pan) {
      goal.azimuth -= ROTATE_PER_PIXEL * x;
      goal.polar = clampPolar(goal.polar - ROTATE_PER_PIXEL * y);
      return;
    }
    // Pan in the picture's plane; the view leaves its body.
    if (goal.focus !== 'pan') {
      goalCentre(goal.centre);
      focusOn('pan', null);
    }
    camera.updateMatrixWorld?.();
    const right = scratch.a.setFromMatrixColumn(camera.matrixWorld, 0);
    const up = scratch.b.setFromMatrixColumn(camera.matrixWorld, 1);
    const step = PAN_PER_PIXEL * goal.radius;
    goal.centre.addScaledVector(right, -x * step).addScaledVector(up, y * step);
    clampCentre();
  }

  function zoom(delta) {
    if (!active) return;
    stopCinematic();
    if (fit !== null && goal.focus === 'overview') {
      const distance = fittedDistance();
      fit = zoomFactor(fit, Number(delta), distance, physical, overviewInner(distance));
      goal.radius = zoomedRadius(distance, fit, physical);
      return;
    }
    goal.radius = zoomRadius(goal.radius, Number(delta), goal.body ? radiusOf(goal.body) : null, physical);
  }

  function back() {
    stopCinematic();
    const previous = history.pop();
    if (!previous) return;
    goal.focus = previous.focus;
    goal.body = previous.body;
    goal.centre.copy(previous.centre);
    goal.offset.copy(previous.offset);
    goal.azimuth = previous.azimuth;
    goal.polar = previous.polar;
    goal.radius = previous.radius;
    fit = previous.fit ?? null;
    rate = EASE_RATE;
    send(SPACE_RESTORE_FOCUS, goal.focus);
  }

  // Places a film shot (the documentary's record) at a phase from 0 to 1.
  function animationShot(shot, phase) {
    if (!active || !shot || typeof shot !== 'object') return;
    const p = finite(phase) ? Math.min(1, Math.max(0, phase)) : 0;
    const num = (key, fallback) => (Object.hasOwn(shot, key) && finite(shot[key]) ? shot[key] : fallback);
    const turn = num('angle', 0) + num('orbitArc', 0) * p;
    const elevation = num('elevation', 0);
    const framing = num('framing', 1);
    const name = Object.hasOwn(shot, 'body') && ['earth', 'moon', 'sun'].includes(shot.body) ? shot.body : 'earth';
    goal.focus = 'animation';
    goal.body = null;
    rate = EASE_RATE;
    const centre = goal.centre;
    let base;
    let radius;
    if (shot.overview === true || shot.pair === true) {
      base = scratch.base.copy(toward('earth', 'sun', scratch.c));
      const earth = body('earth', scratch.a);
      const other = body(shot.overview === true ? 'sun' : 'moon', scratch.b);
      if (!earth) return;
      if (other) centre.copy(scratch.a).add(scratch.b).multiplyScalar(0.5);
      else centre.copy(scratch.a);
      const half = other ? scratch.a.distanceTo(scratch.b) / 2 + Math.max(earth.radius, other.radius) + (shot.overview === true ? 1.5 : 0.6) : earth.radius * 3;
      radius = (half / Math.sin(halfField(camera.fov ?? 38, camera.aspect ?? 1))) * framing;
    } else {
      const found = body(name, centre);
      if (!found) return;
      base = scratch.base.copy(name === 'sun' ? toward('sun', 'earth', scratch.c) : toward(name, 'sun', scratch.c));
      radius = num('distance', 4) * found.radius * framing;
      const pole = num('pole', 1) < 0 ? -1 : 1;
      if (shot.aurora === true) {
        // Look at the auroral oval from above it, grazing toward the horizon.
        const lat = (num('latitude', 66) * Math.PI) / 180;
        const heading = scratch.heading.copy(base).applyAxisAngle(scratch.up, turn + num('tracking', 0) * p * 0.5);
        const point = scratch.point.copy(heading).multiplyScalar(Math.cos(lat)).addScaledVector(scratch.up, pole * Math.sin(lat));
        const eye = scratch.eye.copy(heading).multiplyScalar(Math.cos(lat - num('grazing', 0.3))).addScaledVector(scratch.up, pole * Math.sin(lat - num('grazing', 0.3)));
        eye.multiplyScalar(radius).addScaledVector(point, -found.radius);
        centre.addScaledVector(point, found.radius);
        radius = Math.max(0.05 * found.radius, eye.length());
        setDirection(eye);
        goal.radius = radius;
        return;
      }
      if (Object.hasOwn(shot, 'pole')) {
        // Over a pole, offset from it toward the shot's heading.
        const polarOffset = num('polarOffset', 0.5);
        base.applyAxisAngle(scratch.up, turn);
        const dir = base.multiplyScalar(Math.sin(polarOffset)).addScaledVector(scratch.up, pole * Math.cos(polarOffset));
        setDirection(dir);
      }
      const north = num('offsetNorth', 0);
      const side = num('offsetSide', 0);
      if (north || side) {
        const right = scratch.b.crossVectors(scratch.up, base);
        if (right.lengthSq() > 0) centre.addScaledVector(right.normalize(), side * found.radius);
        centre.addScaledVector(scratch.up, north * found.radius);
      }
      if (Object.hasOwn(shot, 'pole')) {
        goal.radius = radius;
        return;
      }
    }
    base.applyAxisAngle(scratch.up, turn);
    setDirection(base.multiplyScalar(Math.cos(elevation)).addScaledVector(scratch.up, Math.sin(elevation)));
    goal.radius = Math.min(limitsOf(physical).far, radius);
  }

  // Every body's sphere, for the push out of them (vectors kept from frame to frame).
  const sphereList = [];
  function spheres() {
    let n = 0;
    for (const name of Object.keys(records())) {
      sphereList[n] ??= { position: new THREE.Vector3(), radius: 0 };
      const found = body(name, sphereList[n].position);
      if (!found) continue;
      sphereList[n].radius = found.radius;
      n += 1;
    }
    sphereList.length = n;
    return sphereList;
  }

  function update(dt) {
    if (!active) return;
    const step = Math.min(0.1, Math.max(0, finite(dt) ? dt : 0));
    if (cinematic && !reduced()) goal.azimuth += CINEMATIC_RATE * step;
    const k = easeShare(step, rate);
    fitOverview();
    offset.follow(overviewArea(), k);
    aim.centre = goalCentre(scratch.d);
    aim.azimuth = goal.azimuth;
    aim.polar = goal.polar;
    aim.radius = goal.radius;
    easeView(now, aim, k);
    place();
    const close = 1e-4;
    settled = offset.settled && now.centre.distanceTo(aim.centre) <= close * now.radius && Math.abs(wrap(aim.azimuth - now.azimuth)) <= close && Math.abs(aim.polar - now.polar) <= close && Math.abs(Math.log(aim.radius / now.radius)) <= close;
  }

  function place() {
    pushOut(eyeOf(now, camera.position), spheres(), limitsOf(physical).clearance, scratch.b);
    camera.lookAt(now.centre);
    const focused = goal.body ? radiusOf(goal.body) : null;
    const near = physical ? limitsOf(true).near(focused ?? 1) : 0.01;
    if (camera.near !== near) {
      camera.near = near;
      camera.updateProjectionMatrix?.();
    }
  }
  function snap() {
    goalCentre(now.centre);
    now.azimuth = goal.azimuth;
    now.polar = goal.polar;
    now.radius = goal.radius;
  }

  return {
    get active() {
      return active;
    },
    enter() {
      const was = active;
      active = true;
      settled = false;
      history.clear();
      overview();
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
      active = false;
      fit = null;
      offset.clear();
      stopCinematic();
      history.clear();
      if (camera.near !== 0.01) {
        camera.near = 0.01;
        camera.updateProjectionMatrix?.();
      }
    },
    select,
    preset,
    storm,
    frame,
    back,
    lookDirection,
    cinematic(flag) {
      const next = flag === true;
      if (next === cinematic) return;
      cinematic = next;
      send(SPACE_CINEMATIC_STATE, cinematic);
    },
    configure(flag) {
      const next = flag === true;
      if (next === physical) return;
      physical = next;
      history.clear();
      overview();
      snap();
      if (active) send(SOLAR_FOCUS, goal.focus);
    },
    // The origin of the physical scene moved by `vector`: fixed points move with it.
    shift(vector) {
      const v = readVector(vector, scratch.a);
      if (!valid(v) || v.lengthSq() === 0) return;
      if (!goal.body) goal.centre.add(v);
      now.centre.add(v);
      for (const entry of history.fixed()) entry.centre.add(v);
    },
    surface,
    drag,
    zoom,
    update,
    animationShot,
    get state() {
      return {
        focus: goal.focus,
        azimuth: +now.azimuth.toFixed(4),
        polar: +now.polar.toFixed(4),
        radius: +now.radius.toFixed(4),
        target: +goal.radius.toFixed(4),
        cinematic,
        physical,
        history: history.length,
        fit: fit === null ? null : +fit.toFixed(4),
        settled: active && settled,
      };
    },
  };
}
