// The pointer's drag (a turn about the centre, or a pan in the picture's
// plane) and the wheel's zoom; both stop the cinematic turn and do nothing
// while the space camera is not active.
import { finite } from '../../../shared/guards.js';
import { zoomRadius } from './zoom.js';
import { clampPolar } from './motion.js';
import { focusOn, goalCentre } from './goal.js';

const ROTATE_PER_PIXEL = 0.005;
const PAN_PER_PIXEL = 0.001;

// camera: its matrixWorld gives the picture's plane; goal: goal.js; reader:
// body-reader.js; overview: overview.js; flags: { active, physical };
// stopCinematic(); clampCentre(): keeps a panned centre inside the scene.
export function createGestures({ camera, goal, reader, overview, flags, stopCinematic, clampCentre, scratch }) {
  function drag(dx, dy, pan) {
    if (!flags.active) return;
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
      goalCentre(goal, reader, flags.physical, scratch, goal.centre);
      focusOn(goal, 'pan', null);
    }
    camera.updateMatrixWorld?.();
    const right = scratch.a.setFromMatrixColumn(camera.matrixWorld, 0);
    const up = scratch.b.setFromMatrixColumn(camera.matrixWorld, 1);
    const step = PAN_PER_PIXEL * goal.radius;
    goal.centre.addScaledVector(right, -x * step).addScaledVector(up, y * step);
    clampCentre();
  }

  function zoom(delta) {
    if (!flags.active) return;
    stopCinematic();
    if (overview.zoom(delta)) return;
    goal.radius = zoomRadius(goal.radius, Number(delta), goal.body ? reader.radiusOf(goal.body) : null, flags.physical);
  }

  return { drag, zoom };
}
