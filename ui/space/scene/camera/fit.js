// The distance at which the overview frames the Sun–Earth pair: in the whole
// window by the narrower field of view, or in the free part of it that no panel covers.
import { finite } from '../../../shared/guards.js';
import { EDUCATIONAL_DISTANCE } from '../../base/layout.js';

const PHYSICAL_OVERVIEW = 90000;
const MARGIN = 1.5;

// The smaller of the vertical and horizontal half fields of view, in radians.
export function halfField(fovDegrees, aspect) {
  const vertical = (fovDegrees * Math.PI) / 360;
  const horizontal = Math.atan(Math.tan(vertical) * (finite(aspect) && aspect > 0 ? aspect : 1));
  return Math.min(vertical, horizontal);
}

// The overview's half extents across and up, in scene units (educational scale).
export function overviewExtent(sunRadius = 1.25, earthRadius = 1) {
  const r = Math.max(sunRadius, earthRadius);
  return { across: EDUCATIONAL_DISTANCE / 2 + r + MARGIN, up: r + MARGIN };
}

// The distance that frames the Sun–Earth pair (educational) or the whole inner system (physical).
export function overviewRadius(fovDegrees, aspect, physical, sunRadius = 1.25, earthRadius = 1) {
  if (physical) return PHYSICAL_OVERVIEW;
  return overviewExtent(sunRadius, earthRadius).across / Math.sin(halfField(fovDegrees, aspect));
}

// The distance at which the extents fill no more than the free part of the
// window, area { left, top, right, bottom, width, height } in CSS pixels, at a
// vertical field of view of fovDegrees.
export function fittedRadius(fovDegrees, across, up, area) {
  const t = Math.tan((fovDegrees * Math.PI) / 360);
  return Math.max((across * area.height) / ((area.right - area.left) * t), (up * area.height) / ((area.bottom - area.top) * t));
}

// The educational overview's distance: fitted into the free area, or into the whole window without one.
export function pairRadius(fovDegrees, aspect, area, sunRadius = 1.25, earthRadius = 1) {
  if (!area) return overviewRadius(fovDegrees, aspect, false, sunRadius, earthRadius);
  const { across, up } = overviewExtent(sunRadius, earthRadius);
  return fittedRadius(fovDegrees, across, up, area);
}

// The pair's shape across over up, for choosing the free area it fits best.
export function pairShape(sunRadius = 1.25, earthRadius = 1) {
  const { across, up } = overviewExtent(sunRadius, earthRadius);
  return across / up;
}

// The depth at which a sphere `along` off the axis keeps its radius within the
// picture's side planes at tangent ±m.
const inside = (radius, m, along) => (radius * Math.sqrt(1 + m * m) + Math.abs(along)) / m;

// The nearest distance from the view's centre at which a sphere (offset
// { x, y, z } from the centre, radius) still shows whole inside the free area
// (the whole window without one), looking at the centre from the direction
// (azimuth, polar); the view's axis passes through the area's middle. Each
// side of the picture is a plane through the eye, and the sphere is inside
// while its centre lies at least its radius within that plane.
export function nearestRadius(fovDegrees, aspect, area, azimuth, polar, offset, radius) {
  const t = Math.tan((fovDegrees * Math.PI) / 360);
  // The area's half width and half height as tangents of angles from the axis.
  const across = area ? ((area.right - area.left) / area.height) * t : t * (finite(aspect) && aspect > 0 ? aspect : 1);
  const up = area ? ((area.bottom - area.top) / area.height) * t : t;
  if (!(across > 0) || !(up > 0) || !(radius > 0)) return 0;
  const sa = Math.sin(azimuth);
  const ca = Math.cos(azimuth);
  const sp = Math.sin(polar);
  const cp = Math.cos(polar);
  // The offset in the camera's frame: right, up, and toward the eye.
  const x = offset.x * ca - offset.z * sa;
  const y = -offset.x * cp * sa + offset.y * sp - offset.z * cp * ca;
  const toward = offset.x * sp * sa + offset.y * cp + offset.z * sp * ca;
  return toward + Math.max(inside(radius, across, x), inside(radius, up, y));
}
