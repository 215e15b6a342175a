// The globe's arithmetic, kept apart from the scene so it can be tested alone.

export const START_VIEW = Object.freeze({ yaw: -0.7, pitch: 0.18, distance: 3.8 });
export const MIN_DISTANCE = 1.35;
export const MAX_DISTANCE = 17;
export const SPACE_VIEW_DISTANCE = 6.2;

// Scene coordinates of longitude/latitude (degrees) at radius r on the Earth group.
export function lonLatToXyz(lon, lat, r = 1) {
  const l = (lon * Math.PI) / 180;
  const p = (lat * Math.PI) / 180;
  return [r * Math.cos(p) * Math.cos(l), r * Math.sin(p), -r * Math.cos(p) * Math.sin(l)];
}

// The target distance after one wheel step, and whether it opens the space view.
export function wheelDistance(distance, delta) {
  const next = Math.min(MAX_DISTANCE, Math.max(MIN_DISTANCE, distance * Math.exp(0.0007 * delta)));
  return { distance: next, opensSpace: next > SPACE_VIEW_DISTANCE };
}

export function clampPitch(pitch) {
  return Math.min(1.2, Math.max(-1.2, pitch));
}

// Frames per second allowed now; the miner owns the GPU while it runs.
export function frameCap({ mining, quality, adaptiveCap }) {
  if (mining) return 10;
  if (quality === 'low') return 20;
  if (quality === 'ultra') return 60;
  return adaptiveCap;
}

// Three measurements below 42 frames/s in a row drop a balanced page to 30 for good.
export function createAdaptiveCap() {
  let cap = 60;
  let slow = 0;
  return {
    get cap() {
      return cap;
    },
    reset() {
      cap = 60;
      slow = 0;
    },
    measure(fps, { mining, quality }) {
      if (mining || quality !== 'balanced' || cap !== 60) {
        slow = 0;
        return cap;
      }
      slow = fps < 42 ? slow + 1 : 0;
      if (slow >= 3) cap = 30;
      return cap;
    },
  };
}

// Park–Miller minimal standard generator, as fractions in (0, 1).
export function parkMiller(seed) {
  let state = seed % 2147483647;
  if (state <= 0) state += 2147483646;
  return () => {
    state = (state * 16807) % 2147483647;
    return state / 2147483647;
  };
}

// Unit directions of the decorative stars: each coordinate 2u − 1, then normalised.
export function decorativeStarDirections(count = 650, seed = 72419) {
  const next = parkMiller(seed);
  const out = [];
  while (out.length < count) {
    const x = 2 * next() - 1;
    const y = 2 * next() - 1;
    const z = 2 * next() - 1;
    const length = Math.hypot(x, y, z);
    if (length === 0) continue;
    out.push([x / length, y / length, z / length]);
  }
  return out;
}

// n + 1 points along the great circle from a to b (unit vectors), lifted by
// lift(i) above the sphere.
export function greatCircle(a, b, n, radiusAt) {
  const dot = Math.min(1, Math.max(-1, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]));
  const omega = Math.acos(dot);
  const points = [];
  for (let i = 0; i <= n; i += 1) {
    const t = i / n;
    let p;
    if (omega < 1e-6) p = [a[0], a[1], a[2]];
    else {
      const s = Math.sin(omega);
      const wa = Math.sin((1 - t) * omega) / s;
      const wb = Math.sin(t * omega) / s;
      p = [wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2]];
    }
    const length = Math.hypot(p[0], p[1], p[2]) || 1;
    const r = radiusAt(i);
    points.push([(p[0] / length) * r, (p[1] / length) * r, (p[2] / length) * r]);
  }
  return points;
}

// Camera and target values approach each other by this factor per frame.
export function approach(dt) {
  return 1 - Math.exp(-7 * dt);
}
