// Planet maps the build makes itself from seeded noise, for the bodies whose
// packaged maps a proprietary program may not embed: Venus's cloud deck in its
// catalogue colour, Mercury a grey cratered surface. Each is an equirectangular
// RGB PNG, u growing eastward as sphereMesh() expects; the same seed gives the
// same bytes on every machine.
import { encodePng } from './png.mjs';

// A small fast PRNG (mulberry32): only the sequence matters, not its quality.
export function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Value noise on the integer lattice of 3-space, so a map sampled on the
// sphere has no seam at the date line and no pinch at the poles.
export function lattice(seed) {
  const next = random(seed);
  const values = Float32Array.from({ length: 256 }, () => next());
  const perm = Uint8Array.from({ length: 256 }, (_, i) => i);
  for (let i = 255; i > 0; i -= 1) {
    const j = Math.floor(next() * (i + 1));
    [perm[i], perm[j]] = [perm[j], perm[i]];
  }
  const at = (x, y, z) => values[perm[(perm[(perm[x & 255] + y) & 255] + z) & 255]];
  const fade = (t) => t * t * (3 - 2 * t);
  const mix = (a, b, t) => a + (b - a) * t;
  return (x, y, z) => {
    const xi = Math.floor(x); const yi = Math.floor(y); const zi = Math.floor(z);
    const u = fade(x - xi); const v = fade(y - yi); const w = fade(z - zi);
    return mix(
      mix(mix(at(xi, yi, zi), at(xi + 1, yi, zi), u), mix(at(xi, yi + 1, zi), at(xi + 1, yi + 1, zi), u), v),
      mix(mix(at(xi, yi, zi + 1), at(xi + 1, yi, zi + 1), u), mix(at(xi, yi + 1, zi + 1), at(xi + 1, yi + 1, zi + 1), u), v),
      w);
  };
}

// Fractal sum of octaves, in [0, 1].
export function fbm(noise, octaves) {
  return (x, y, z) => {
    let sum = 0; let amplitude = 0.5; let frequency = 1; let total = 0;
    for (let i = 0; i < octaves; i += 1) {
      sum += amplitude * noise(x * frequency, y * frequency, z * frequency);
      total += amplitude;
      amplitude *= 0.5;
      frequency *= 2;
    }
    return sum / total;
  };
}

// The point of the unit sphere under pixel (i, j), as sphereMesh() lays the map.
export function spherePoint(i, j, width, height) {
  const azimuth = ((i + 0.5) / width) * 2 * Math.PI;
  const polar = ((j + 0.5) / height) * Math.PI;
  return [-Math.cos(azimuth) * Math.sin(polar), Math.cos(polar), Math.sin(azimuth) * Math.sin(polar)];
}

export const channels = (color) => [(color >> 16) & 255, (color >> 8) & 255, color & 255];
export const byte = (v) => Math.max(0, Math.min(255, Math.round(v)));

// Venus: a featureless-looking deck of its catalogue colour, with the faint
// bands the clouds' east-west winds stretch out of it.
export function venusMap(color, { width = 1024, height = 512, seed = 0x56454e55 } = {}) {
  const base = channels(color);
  const swirl = fbm(lattice(seed), 5);
  const bands = fbm(lattice(seed + 1), 4);
  const rgb = new Uint8Array(width * height * 3);
  for (let j = 0; j < height; j += 1) {
    for (let i = 0; i < width; i += 1) {
      const [x, y, z] = spherePoint(i, j, width, height);
      const warp = swirl(x * 3, y * 3, z * 3);
      const streak = bands(x * 1.5, y * 9 + warp * 2.5, z * 1.5);
      const shade = 0.86 + 0.22 * streak + 0.08 * (warp - 0.5);
      const k = (j * width + i) * 3;
      for (let c = 0; c < 3; c += 1) rgb[k + c] = byte(base[c] * shade);
    }
  }
  return encodePng(width, height, rgb);
}

// Mercury: grey regolith of mottled albedo under craters of every size, each
// a bowl with a raised rim, lit from the west so the relief reads.
export function mercuryMap(color, { width = 1024, height = 512, seed = 0x4d455243, craters = 900 } = {}) {
  const base = channels(color);
  const grey = (base[0] + base[1] + base[2]) / 3;
  const albedo = fbm(lattice(seed), 6);
  const next = random(seed + 1);
  const list = [];
  for (let n = 0; n < craters; n += 1) {
    // Uniform on the sphere; sizes by a power law, many small and few large.
    const z = 2 * next() - 1; const phi = 2 * Math.PI * next();
    const r = Math.sqrt(1 - z * z);
    const radius = 0.012 + 0.18 * next() ** 6;
    list.push({ centre: [r * Math.cos(phi), z, r * Math.sin(phi)], radius, reach: Math.cos(1.6 * radius), depth: 0.6 + 0.4 * next() });
  }
  const heights = new Float32Array(width * height);
  for (let j = 0; j < height; j += 1) {
    for (let i = 0; i < width; i += 1) {
      const p = spherePoint(i, j, width, height);
      let h = 0;
      for (const { centre, radius, reach, depth } of list) {
        const dot = p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2];
        if (dot < reach) continue;
        const d = Math.acos(Math.min(1, dot)) / radius;
        // Bowl inside, rim at the edge, fading out beyond it.
        h += depth * (d < 1 ? d * d - 1 : 0) + depth * 0.35 * Math.exp(-(((d - 1) / 0.18) ** 2));
      }
      heights[j * width + i] = h;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let j = 0; j < height; j += 1) {
    for (let i = 0; i < width; i += 1) {
      const east = heights[j * width + ((i + 1) % width)] - heights[j * width + ((i + width - 1) % width)];
      const p = spherePoint(i, j, width, height);
      const light = Math.max(-0.35, Math.min(0.35, -east * 1.2));
      const shade = (0.78 + 0.4 * albedo(p[0] * 4, p[1] * 4, p[2] * 4)) * (1 + light);
      const k = (j * width + i) * 3;
      const v = byte(grey * shade);
      rgb[k] = v; rgb[k + 1] = v; rgb[k + 2] = v;
    }
  }
  return encodePng(width, height, rgb);
}
