// The motion between views: the view now eased toward the goal, the camera's
// place on its sphere, and the push out of any body it would enter.

export const POLAR_MARGIN = 0.015;

export const clampPolar = (polar) => Math.min(Math.PI - POLAR_MARGIN, Math.max(POLAR_MARGIN, polar));

// A wrapped angle difference, so an eased azimuth takes the short way round.
export const wrap = (a) => a - 2 * Math.PI * Math.round(a / (2 * Math.PI));

// The share of the way covered in a step of dt seconds at a rate (per second); steps above 0.1 s count as 0.1.
export function easeShare(dt, rate) {
  const step = Math.min(0.1, Math.max(0, Number.isFinite(dt) ? dt : 0));
  return 1 - Math.exp(-step * rate);
}

// Eases `now` { centre, azimuth, polar, radius } a share k toward goal, the
// radius in log space (so a jump from 25 to 90,000 looks even).
export function easeView(now, goal, k) {
  now.centre.lerp(goal.centre, k);
  now.azimuth += wrap(goal.azimuth - now.azimuth) * k;
  now.polar += (goal.polar - now.polar) * k;
  now.radius = Math.exp(Math.log(now.radius) + (Math.log(goal.radius) - Math.log(now.radius)) * k);
  return now;
}

// Whether the view is within `close` of its goal (a share of its distance
// for the centre and the radius); one that is stands on it from then on, as
// easing on would still move the picture by fractions of a pixel.
export function standOnGoal(now, goal, close = 1e-4) {
  const reached = now.centre.distanceTo(goal.centre) <= close * now.radius && Math.abs(wrap(goal.azimuth - now.azimuth)) <= close && Math.abs(goal.polar - now.polar) <= close && Math.abs(Math.log(goal.radius / now.radius)) <= close;
  if (reached) {
    now.centre.copy(goal.centre);
    now.azimuth = goal.azimuth;
    now.polar = goal.polar;
    now.radius = goal.radius;
  }
  return reached;
}

// The eye of a view into out: on the sphere of its radius around its centre.
export function eyeOf(view, out) {
  const s = Math.sin(view.polar);
  return out.set(s * Math.sin(view.azimuth), Math.cos(view.polar), s * Math.cos(view.azimuth)).multiplyScalar(view.radius).add(view.centre);
}

// The position moved out of every sphere { position, radius } it lies in, to
// clearance(radius) from its centre; three passes, since leaving one may enter another.
export function pushOut(position, spheres, clearance, scratch) {
  for (let pass = 0; pass < 3; pass += 1) {
    let moved = false;
    for (const s of spheres) {
      const minimum = clearance(s.radius);
      if (position.distanceTo(s.position) >= minimum) continue;
      const away = scratch.copy(position).sub(s.position);
      if (away.lengthSq() === 0) away.set(0, 1, 0);
      position.copy(s.position).addScaledVector(away.normalize(), minimum);
      moved = true;
    }
    if (!moved) break;
  }
  return position;
}
