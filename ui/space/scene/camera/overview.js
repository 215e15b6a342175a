// The overview of the Sun–Earth pair: fitted into the free area (the part of
// the window no panel covers) in the educational scale, its wheel steps as a
// factor of that fit, never so near that the Sun or the Earth leaves it.
import { nearestRadius, overviewRadius, pairRadius } from './fit.js';
import { innerFactor, zoomFactor, zoomedRadius } from './zoom.js';
import { focusOn, goalCentre } from './goal.js';

// camera: the three.js camera (fov, aspect); goal: goal.js; reader:
// body-reader.js; freeArea(): the free area or null; flags: { active,
// physical } of the camera; scratch: its scratch vectors (a and c are used).
export function createOverview({ camera, goal, reader, freeArea, flags, scratch }) {
  // The free area while the educational overview is shown.
  function area() {
    if (!flags.active || flags.physical || goal.focus !== 'overview') return null;
    try {
      return freeArea();
    } catch {
      return null;
    }
  }
  // The distance that fits the pair into the free area (the whole window without one).
  const fittedDistance = () => pairRadius(camera.fov ?? 38, camera.aspect ?? 1, area(), reader.radiusOf('sun') ?? 1.25, reader.radiusOf('earth') ?? 1);
  // The overview's inner limit as a factor of the fitted distance: nearer, the
  // Sun or the Earth would leave the free area (the goal's view decides).
  function inner(distance) {
    if (flags.physical) return 0;
    const centre = goalCentre(goal, reader, flags.physical, scratch, scratch.c);
    let nearest = 0;
    for (const name of ['sun', 'earth']) {
      const found = reader.body(name, scratch.a);
      if (!found) continue;
      const offset = scratch.a.sub(centre);
      nearest = Math.max(nearest, nearestRadius(camera.fov ?? 38, camera.aspect ?? 1, area(), goal.azimuth, goal.polar, offset, found.radius));
    }
    return innerFactor(nearest, distance);
  }
  // The goal's radius from the fit and the free area now.
  function refit() {
    if (goal.fit === null || goal.focus !== 'overview') return;
    const distance = fittedDistance();
    goal.radius = zoomedRadius(distance, Math.max(goal.fit, inner(distance)), flags.physical);
  }

  return {
    area,
    refit,
    // The goal set to the overview.
    show() {
      focusOn(goal, 'overview', null);
      goal.centre.set(0, 0, 0);
      goal.radius = overviewRadius(camera.fov ?? 38, camera.aspect ?? 1, flags.physical, reader.radiusOf('sun') ?? 1.25, reader.radiusOf('earth') ?? 1);
      goal.fit = flags.physical ? null : 1;
      refit();
      if (!flags.physical) {
        goal.azimuth = 0;
        goal.polar = 1.2;
      }
    },
    // One wheel step on the fitted overview; false when the goal is none.
    zoom(delta) {
      if (goal.fit === null || goal.focus !== 'overview') return false;
      const distance = fittedDistance();
      goal.fit = zoomFactor(goal.fit, Number(delta), distance, flags.physical, inner(distance));
      goal.radius = zoomedRadius(distance, goal.fit, flags.physical);
      return true;
    },
  };
}
