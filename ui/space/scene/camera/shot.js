// A film shot (the documentary's record) as the space camera's goal at a
// phase from 0 to 1: around a body, over a pole, above the auroral oval, or
// framing the Earth with the Sun or the Moon.
import { finite } from '../../../shared/guards.js';
import { halfField } from './fit.js';
import { limitsOf } from './zoom.js';
import { EASE_RATE, setDirection } from './goal.js';

// goal: goal.js; reader: body-reader.js; camera: fov and aspect; physical:
// the scale; scratch: the camera's scratch vectors.
export function aimShot(goal, shot, phase, { reader, camera, physical, scratch }) {
  const p = finite(phase) ? Math.min(1, Math.max(0, phase)) : 0;
  const num = (key, fallback) => (Object.hasOwn(shot, key) && finite(shot[key]) ? shot[key] : fallback);
  const turn = num('angle', 0) + num('orbitArc', 0) * p;
  const elevation = num('elevation', 0);
  const framing = num('framing', 1);
  const name = Object.hasOwn(shot, 'body') && ['earth', 'moon', 'sun'].includes(shot.body) ? shot.body : 'earth';
  goal.focus = 'animation';
  goal.body = null;
  goal.rate = EASE_RATE;
  const centre = goal.centre;
  let base;
  let radius;
  if (shot.overview === true || shot.pair === true) {
    base = scratch.base.copy(reader.toward('earth', 'sun', scratch.c));
    const earth = reader.body('earth', scratch.a);
    const other = reader.body(shot.overview === true ? 'sun' : 'moon', scratch.b);
    if (!earth) return;
    if (other) centre.copy(scratch.a).add(scratch.b).multiplyScalar(0.5);
    else centre.copy(scratch.a);
    const half = other ? scratch.a.distanceTo(scratch.b) / 2 + Math.max(earth.radius, other.radius) + (shot.overview === true ? 1.5 : 0.6) : earth.radius * 3;
    radius = (half / Math.sin(halfField(camera.fov ?? 38, camera.aspect ?? 1))) * framing;
  } else {
    const found = reader.body(name, centre);
    if (!found) return;
    base = scratch.base.copy(name === 'sun' ? reader.toward('sun', 'earth', scratch.c) : reader.toward(name, 'sun', scratch.c));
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
      setDirection(goal, eye, scratch);
      goal.radius = radius;
      return;
    }
    if (Object.hasOwn(shot, 'pole')) {
      // Over a pole, offset from it toward the shot's heading.
      const polarOffset = num('polarOffset', 0.5);
      base.applyAxisAngle(scratch.up, turn);
      const dir = base.multiplyScalar(Math.sin(polarOffset)).addScaledVector(scratch.up, pole * Math.cos(polarOffset));
      setDirection(goal, dir, scratch);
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
  setDirection(goal, base.multiplyScalar(Math.cos(elevation)).addScaledVector(scratch.up, Math.sin(elevation)), scratch);
  goal.radius = Math.min(limitsOf(physical).far, radius);
}
