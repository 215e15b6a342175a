// The giant planets' maps the build draws itself, as their packaged maps may
// not be embedded: Jupiter's and Saturn's belts and zones in their catalogue
// colours at the latitudes they are named by, stirred by seeded noise, and
// Saturn's rings as a radial strip at the radii of the main rings and gaps.
// Equirectangular PNGs laid as sphereMesh() and ringMesh() expect; the same
// seed gives the same bytes on every machine.
import { encodePng } from './png.mjs';
import { byte, channels, fbm, lattice, random, spherePoint } from './noise-maps.mjs';

const DEG = 180 / Math.PI;
const mix = (a, b, t) => a.map((v, c) => v + (b[c] - v) * t);
const smoothstep = (a, b, x) => {
  const t = Math.max(0, Math.min(1, (x - a) / (b - a)));
  return t * t * (3 - 2 * t);
};

// Bands from south to north: [northern edge in degrees of latitude, tone],
// a tone above 0 a light zone, below 0 a dark belt; the last band runs to 90°.
const JUPITER_BANDS = [
  [-48, -0.3], // south polar region
  [-40, -0.2], // South South Temperate Belt
  [-33, 0.3], // South Temperate Zone
  [-27, -0.45], // South Temperate Belt
  [-19, 0.55], // South Tropical Zone, the Great Red Spot's
  [-7, -0.85], // South Equatorial Belt
  [7, 0.45], // Equatorial Zone
  [18, -1], // North Equatorial Belt
  [24, 0.6], // North Tropical Zone
  [31, -0.55], // North Temperate Belt
  [37, 0.3], // North Temperate Zone
  [43, -0.25], // North North Temperate Belt
  [48, 0.15], // North North Temperate Zone
  [90, -0.3], // north polar region
];
const SATURN_BANDS = [
  [-75, -0.35], [-60, -0.15], [-45, 0.1], [-38, -0.2], [-28, 0.15], [-20, -0.35], [-8, 0.2],
  [8, 0.5], // Equatorial Zone
  [20, 0.2], [28, -0.35], [38, 0.15], [45, -0.2], [60, 0.1], [75, -0.15], [90, -0.4],
];

// The tone at a latitude, blended over `soft` degrees at each band's edge.
function toneAt(bands, latitude, soft) {
  let tone = bands[0][1];
  for (let k = 1; k < bands.length; k += 1) {
    const edge = bands[k - 1][0];
    tone += (bands[k][1] - bands[k - 1][1]) * smoothstep(edge - soft, edge + soft, latitude);
  }
  return tone;
}

// The planet's own map: its bands at the latitudes warped by large-scale
// noise, streaked along the winds, with `marks(lat, lon, rgb)` for its spots.
function bandedMap(color, { bands, light, dark, polar, warp, streak, soft, seed, marks, width, height }) {
  const base = channels(color);
  const lightColour = mix(base, light, 0.55);
  const darkColour = mix(base, dark, 0.55);
  const turbulence = fbm(lattice(seed), 5);
  const eddies = fbm(lattice(seed + 4), 3);
  const streaks = fbm(lattice(seed + 1), 4);
  const rgb = new Uint8Array(width * height * 3);
  for (let j = 0; j < height; j += 1) {
    for (let i = 0; i < width; i += 1) {
      const [x, y, z] = spherePoint(i, j, width, height);
      const latitude = Math.asin(y) * DEG;
      const longitude = ((i + 0.5) / width) * 360;
      const stirred = latitude + warp * 2 * (turbulence(x * 4, y * 4, z * 4) - 0.5)
        + warp * (eddies(x * 16, y * 16, z * 16) - 0.5);
      const tone = toneAt(bands, stirred, soft);
      let colour = tone >= 0 ? mix(base, lightColour, tone) : mix(base, darkColour, -tone);
      // The poles turn grey-blue, as the haze thins the colour there.
      colour = mix(colour, polar, 0.45 * smoothstep(50, 80, Math.abs(latitude)));
      colour = marks(stirred, longitude, colour, [x, y, z]);
      const shade = 1 - streak + 2 * streak * streaks(x * 2, y * 14, z * 2);
      const k = (j * width + i) * 3;
      for (let c = 0; c < 3; c += 1) rgb[k + c] = byte(colour[c] * shade);
    }
  }
  return encodePng(width, height, rgb);
}

// Where a point lies against an oval of the map: 0 at its centre, 1 on its
// edge, more outside; a, b its half-axes in degrees.
function oval(latitude, longitude, { lat, lon, a, b }) {
  const east = ((longitude - lon + 540) % 360) - 180;
  const e = (east * Math.cos(lat / DEG) / a) ** 2 + ((latitude - lat) / b) ** 2;
  return e;
}

// Jupiter: the belts and zones, the Great Red Spot in the South Tropical Zone
// with its pale collar, and three white ovals on the South Temperate Belt.
export function jupiterMap(color, { width = 1024, height = 512, seed = 0x4a555049 } = {}) {
  const redSpot = { lat: -22.5, lon: 250, a: 7, b: 4.5 };
  const next = random(seed + 2);
  const whiteOvals = [0, 1, 2].map(() => ({ lat: -33 + next(), lon: next() * 360, a: 2.2, b: 1.6 }));
  const swirl = fbm(lattice(seed + 3), 3);
  return bandedMap(color, {
    bands: JUPITER_BANDS,
    light: [244, 236, 220],
    dark: [120, 74, 48],
    polar: [150, 148, 146],
    warp: 1.8,
    streak: 0.08,
    soft: 1.2,
    seed,
    width,
    height,
    marks(latitude, longitude, colour, [x, y, z]) {
      const e = oval(latitude, longitude, redSpot);
      let out = mix(colour, [236, 224, 204], 0.7 * (1 - smoothstep(1.1, 1.8, e)) * smoothstep(0.75, 1.1, e));
      if (e < 1) out = mix(out, [192, 112, 78].map((v) => v * (0.9 + 0.2 * swirl(x * 24, y * 24, z * 24))), 1 - smoothstep(0.6, 1, e));
      for (const white of whiteOvals) out = mix(out, [238, 232, 222], 1 - smoothstep(0.5, 1, oval(latitude, longitude, white)));
      return out;
    },
  });
}

// Saturn: muted belts and zones, the hexagon around the north pole.
export function saturnMap(color, { width = 1024, height = 512, seed = 0x53415455 } = {}) {
  return bandedMap(color, {
    bands: SATURN_BANDS,
    light: [248, 236, 204],
    dark: [150, 118, 76],
    polar: [128, 140, 146],
    warp: 0.8,
    streak: 0.04,
    soft: 1.5,
    seed,
    width,
    height,
    marks(latitude, longitude, colour) {
      if (latitude < 66) return colour;
      // The hexagon's edge at about 78° N: a regular hexagon round the pole.
      const from = 90 - latitude;
      const sector = ((longitude / DEG) % (Math.PI / 3)) - Math.PI / 6;
      const edge = (12 * Math.cos(Math.PI / 6)) / Math.cos(sector);
      return mix(colour, [104, 118, 128], 0.6 * (1 - smoothstep(edge - 0.6, edge + 0.6, from)));
    },
  });
}

// Saturn's main rings, by radius in Saturn's equatorial radii (60 268 km):
// [inner, outer, opacity, colour]. Gaps inside a ring come after it and win.
const RINGS = [
  [1.239, 1.527, 0.16, [150, 136, 120]], // C ring
  [1.527, 1.951, 0.92, [222, 206, 174]], // B ring
  [1.951, 2.027, 0.06, [96, 88, 78]], // Cassini Division
  [2.027, 2.269, 0.62, [202, 190, 166]], // A ring
  [1.447, 1.451, 0.02, [96, 88, 78]], // Maxwell Gap
  [2.2135, 2.2189, 0.03, [96, 88, 78]], // Encke Gap
  [2.2628, 2.2634, 0.1, [96, 88, 78]], // Keeler Gap
];

// A radial strip RGBA map: u from `inner` to `outer` (Saturn radii), the
// ringlets' fine structure from seeded one-dimensional noise.
export function saturnRingMap({ inner, outer, width = 1024, height = 2, seed = 0x52494e47 } = {}) {
  const next = random(seed);
  const ripples = Float32Array.from({ length: 4097 }, () => next());
  // Noise along the radius, one value each 1/4096 of a Saturn radius, in [0, 1].
  const ripple = (r) => {
    const t = (((r * 4096) % 4096) + 4096) % 4096;
    const k = Math.floor(t);
    return ripples[k] + (ripples[k + 1] - ripples[k]) * (t - k);
  };
  const SUB = 8;
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width; i += 1) {
    const sum = [0, 0, 0, 0];
    for (let s = 0; s < SUB; s += 1) {
      const r = inner + ((i + (s + 0.5) / SUB) / width) * (outer - inner);
      let ring = null;
      for (const entry of RINGS) if (r >= entry[0] && r < entry[1]) ring = entry;
      if (!ring) continue;
      // The B ring thickens outward from its inner edge; every ring has ringlets.
      const ramp = ring === RINGS[1] ? 0.6 + 0.4 * smoothstep(1.527, 1.64, r) : 1;
      const alpha = Math.min(1, ring[2] * ramp * (0.88 + 0.24 * ripple(r)));
      const shade = 0.92 + 0.16 * ripple(r + 0.37);
      // Colour weighted by opacity, so a gap's edge does not bleed dark.
      for (let c = 0; c < 3; c += 1) sum[c] += ring[3][c] * shade * alpha;
      sum[3] += alpha;
    }
    const alpha = sum[3] / SUB;
    for (let j = 0; j < height; j += 1) {
      const k = (j * width + i) * 4;
      for (let c = 0; c < 3; c += 1) rgba[k + c] = sum[3] > 0 ? byte(sum[c] / sum[3]) : 0;
      rgba[k + 3] = byte(alpha * 255);
    }
  }
  return encodePng(width, height, rgba, 4);
}
