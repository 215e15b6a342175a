// Which coronal-hole rows to draw and the sphere geometry of one contour.
// Local detection wins over the catalogues; contours are turned into the Sun's
// body-fixed frame at their own observation time, so the layer only has to
// rotate with the Sun afterwards.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { bodyFixedBasis, heliographicDirections } from '../../data/science.js';
import { failed, recent } from '../../data/solar-data.js';

export const MAX_HOLES = 32;
const MAX_POINTS = 4096;
const MAX_COORDINATES = 600000;
const SPLIT_ANGLE = (6 * Math.PI) / 180;
const MAX_DEPTH = 5;
// A tenth of a pixel on a Sun that fills the screen.
const OUTLINE_TOLERANCE = 1e-4;

const rowsOf = (feeds, key) => {
  const data = own(own(feeds, key), 'data');
  return Array.isArray(data) ? data : [];
};

// Rows and the local answer count as of the selected time, without slack.
const eligible = (row, time) => recent(own(row, 't'), time, Infinity, 0) && Array.isArray(own(row, 'points'));


// At most 32 rows of one source, all within 60 s of the newest.
export function holeRows(feeds, time) {
  const localEntry = own(feeds, 'holesLocal');
  const local = rowsOf(feeds, 'holesLocal').filter((row) => eligible(row, time) && own(row, 'classification') === 'inferred');
  const checked = own(localEntry, 'checked');
  const localAnswered = Array.isArray(own(localEntry, 'data')) && recent(checked, time, Infinity, 0) && !failed(localEntry);
  const rows =
    local.length > 0 || localAnswered
      ? local
      : [...rowsOf(feeds, 'holesHv'), ...rowsOf(feeds, 'holes')].filter((row) => eligible(row, time) && own(row, 'classification') === 'observed');
  if (rows.length === 0) return [];
  const newest = Math.max(...rows.map((row) => own(row, 't')));
  const seen = new Set();
  const kept = [];
  for (const row of rows) {
    if (!(newest - own(row, 't') < 60)) continue;
    const id = String(own(row, 'id'));
    if (seen.has(id)) continue;
    seen.add(id);
    kept.push(row);
    if (kept.length === MAX_HOLES) break;
  }
  return kept;
}

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const length = (v) => Math.hypot(v[0], v[1], v[2]);
const normalise = (v) => {
  const n = length(v);
  return [v[0] / n, v[1] / n, v[2] / n];
};
const angle = (a, b) => Math.atan2(length(cross(a, b)), dot(a, b));

// Contour points to unit vectors of the Sun's body-fixed frame at their observation time.
function bodyFixedDirections(points, seconds) {
  const basis = bodyFixedBasis('sun', seconds);
  const direction = heliographicDirections(seconds);
  return points.map(([lon, lat]) => {
    const v = direction(lon, lat);
    return [dot(v, basis[0]), dot(v, basis[1]), dot(v, basis[2])];
  });
}

function validPoints(points) {
  if (!Array.isArray(points) || points.length < 4 || points.length > MAX_POINTS) return null;
  const out = [];
  for (const point of points) {
    if (!Array.isArray(point) || point.length !== 2) return null;
    const [lon, lat] = point;
    if (!finite(lon) || !finite(lat) || Math.abs(lon) > 180 || Math.abs(lat) > 90) return null;
    out.push([lon, lat]);
  }
  return out;
}

const signedArea = (flat) => {
  let sum = 0;
  for (let i = 0, j = flat.length - 1; i < flat.length; j = i++) sum += flat[j].x * flat[i].y - flat[i].x * flat[j].y;
  return sum / 2;
};

const orient = (a, b, c) => Math.sign((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
const within = (a, b, c) => Math.min(a.x, b.x) <= c.x && c.x <= Math.max(a.x, b.x) && Math.min(a.y, b.y) <= c.y && c.y <= Math.max(a.y, b.y);

function segmentsMeet(a, b, c, d) {
  const o1 = orient(a, b, c);
  const o2 = orient(a, b, d);
  const o3 = orient(c, d, a);
  const o4 = orient(c, d, b);
  if (o1 !== o2 && o3 !== o4) return true;
  return (o1 === 0 && within(a, b, c)) || (o2 === 0 && within(a, b, d)) || (o3 === 0 && within(c, d, a)) || (o4 === 0 && within(c, d, b));
}

// Whether two non-neighbouring edges of the closed contour touch or cross.
// Edges are bucketed on a grid so that ordinary contours cost about n tests;
// the worst case stays n² for n ≤ 4,096, which bounds the time.
function selfCrossing(flat) {
  const n = flat.length;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of flat) {
    minX = Math.min(minX, p.x);
    maxX = Math.max(maxX, p.x);
    minY = Math.min(minY, p.y);
    maxY = Math.max(maxY, p.y);
  }
  const side = Math.max(1, Math.ceil(Math.sqrt(n)));
  const cellX = (maxX - minX) / side || 1;
  const cellY = (maxY - minY) / side || 1;
  const cell = (v, min, size) => Math.min(side - 1, Math.max(0, Math.floor((v - min) / size)));
  const apart = (i, j) => !(j === i + 1 || (i === 0 && j === n - 1));
  const meet = (i, j) => segmentsMeet(flat[i], flat[(i + 1) % n], flat[j], flat[(j + 1) % n]);
  // When long edges fill the grid, testing every pair once is cheaper.
  const everyPair = () => {
    for (let i = 0; i < n; i++) for (let j = i + 2; j < n; j++) if (apart(i, j) && meet(i, j)) return true;
    return false;
  };
  const buckets = new Map();
  const low = [];
  let entries = 0;
  for (let i = 0; i < n; i++) {
    const a = flat[i];
    const b = flat[(i + 1) % n];
    const x0 = cell(Math.min(a.x, b.x), minX, cellX);
    const x1 = cell(Math.max(a.x, b.x), minX, cellX);
    const y0 = cell(Math.min(a.y, b.y), minY, cellY);
    const y1 = cell(Math.max(a.y, b.y), minY, cellY);
    low.push([x0, y0]);
    for (let x = x0; x <= x1; x++) {
      for (let y = y0; y <= y1; y++) {
        if (++entries > 32 * n) return everyPair();
        const key = x * side + y;
        const list = buckets.get(key);
        if (list) list.push(i);
        else buckets.set(key, [i]);
      }
    }
  }
  let pairs = 0;
  for (const list of buckets.values()) pairs += (list.length * (list.length - 1)) / 2;
  if (pairs > (n * (n - 1)) / 2) return everyPair();
  for (const [key, list] of buckets) {
    const x = Math.floor(key / side);
    const y = key % side;
    for (let p = 0; p < list.length; p++) {
      for (let q = p + 1; q < list.length; q++) {
        const i = Math.min(list[p], list[q]);
        const j = Math.max(list[p], list[q]);
        // Each pair is tested only in the first cell the two share.
        if (x !== Math.max(low[i][0], low[j][0]) || y !== Math.max(low[i][1], low[j][1])) continue;
        if (apart(i, j) && meet(i, j)) return true;
      }
    }
  }
  return false;
}

// Ear clipping of the projected contour. A contour it cannot finish cleanly
// (crossing edges, nothing but collinear or repeated points) leaves triangles
// that do not add up to the polygon's area: that counts as a failure.
function triangulate(flat) {
  const area = Math.abs(signedArea(flat));
  if (!(area > 1e-12) || selfCrossing(flat)) return null;
  const faces = THREE.ShapeUtils.triangulateShape(flat, []);
  if (faces.length === 0) return null;
  let covered = 0;
  for (const [a, b, c] of faces) {
    covered += Math.abs((flat[b].x - flat[a].x) * (flat[c].y - flat[a].y) - (flat[c].x - flat[a].x) * (flat[b].y - flat[a].y)) / 2;
  }
  return Math.abs(covered - area) <= area * 1e-6 ? faces : null;
}

// The indices of a closed outline's points that stay after Douglas-Peucker
// with `tolerance` (in the projection plane's units, about radians).
function outline(flat, tolerance) {
  const n = flat.length;
  if (n <= 4) return flat.map((_, i) => i);
  let far = 0;
  for (let i = 1; i < n; i += 1) if (flat[i].distanceToSquared(flat[0]) > flat[far].distanceToSquared(flat[0])) far = i;
  const keep = new Uint8Array(n);
  keep[0] = 1;
  keep[far] = 1;
  const spans = [[0, far], [far, n]];
  while (spans.length > 0) {
    const [from, to] = spans.pop();
    const a = flat[from];
    const b = flat[to % n];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const span = Math.hypot(dx, dy);
    let worst = -1;
    let at = -1;
    for (let i = from + 1; i < to; i += 1) {
      const p = flat[i];
      const d = span > 0 ? Math.abs(dx * (p.y - a.y) - dy * (p.x - a.x)) / span : Math.hypot(p.x - a.x, p.y - a.y);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (at >= 0 && worst > tolerance) {
      keep[at] = 1;
      spans.push([from, at], [at, to]);
    }
  }
  const out = [];
  for (let i = 0; i < n; i += 1) if (keep[i]) out.push(i);
  return out;
}

// Splits a sphere triangle into four at its edge midpoints while an edge is long.
function emit(a, b, c, depth, out) {
  if (out.length > MAX_COORDINATES) return;
  if (depth < MAX_DEPTH && Math.max(angle(a, b), angle(b, c), angle(c, a)) > SPLIT_ANGLE) {
    const ab = normalise([a[0] + b[0], a[1] + b[1], a[2] + b[2]]);
    const bc = normalise([b[0] + c[0], b[1] + c[1], b[2] + c[2]]);
    const ca = normalise([c[0] + a[0], c[1] + a[1], c[2] + a[2]]);
    emit(a, ab, ca, depth + 1, out);
    emit(ab, b, bc, depth + 1, out);
    emit(ca, bc, c, depth + 1, out);
    emit(ab, bc, ca, depth + 1, out);
    return;
  }
  // Face outward: the normal must point away from the Sun's centre.
  const normal = cross([b[0] - a[0], b[1] - a[1], b[2] - a[2]], [c[0] - a[0], c[1] - a[1], c[2] - a[2]]);
  const centroid = [a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]];
  if (dot(normal, centroid) < 0) out.push(...a, ...c, ...b);
  else out.push(...a, ...b, ...c);
}

// {geometry, centre, boundary} on the unit sphere of the Sun's body-fixed frame, or null.
export function holeGeometry(row) {
  const t = own(row, 't');
  if (!finite(t)) return null;
  const points = validPoints(own(row, 'points'));
  if (points === null) return null;
  let vectors;
  try {
    vectors = bodyFixedDirections(points, t);
  } catch {
    return null;
  }
  const first = vectors[0];
  const last = vectors[vectors.length - 1];
  if (Math.hypot(first[0] - last[0], first[1] - last[1], first[2] - last[2]) < 1e-8) vectors.pop();
  if (vectors.length < 3) return null;
  const sum = vectors.reduce((acc, v) => [acc[0] + v[0], acc[1] + v[1], acc[2] + v[2]], [0, 0, 0]);
  if (!(length(sum) > 1e-12)) return null;
  const centre = normalise(sum);
  let right = cross([0, 1, 0], centre);
  if (length(right) < 1e-9) right = [1, 0, 0];
  right = normalise(right);
  const north = cross(centre, right);
  if (vectors.some((v) => dot(v, centre) < 0.05)) return null;
  const flat = vectors.map((v) => new THREE.Vector2(dot(v, right) / dot(v, centre), dot(v, north) / dot(v, centre)));
  const faces = triangulate(flat);
  if (faces === null) return null;
  // Drawn from the outline without the points that lie within a hair of it:
  // software GL pays per triangle, and 4,096 points make thousands of slivers.
  const kept = outline(flat, OUTLINE_TOLERANCE);
  const coarse = kept.length < flat.length ? triangulate(kept.map((i) => flat[i])) : null;
  const drawn = coarse ? coarse.map((face) => face.map((k) => kept[k])) : faces;
  const coordinates = [];
  for (const [a, b, c] of drawn) {
    emit(vectors[a], vectors[b], vectors[c], 0, coordinates);
    if (coordinates.length > MAX_COORDINATES) return null;
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(coordinates, 3));
  geometry.computeBoundingSphere();
  return { geometry, centre, boundary: vectors };
}
