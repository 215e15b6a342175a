// The Milky Way map the build draws itself: d3-celestial's Milky Way outlines
// (mw.json, five nested brightness steps) filled and softened, with the
// Magellanic Clouds of its Local Group list (lg.json) as soft glows of their
// catalogued sizes, and a seeded mottle. An equatorial plate carrée at J2000
// laid as skyUV() reads it: right ascension 0 the centre column, growing
// leftwards, north up. The same data gives the same bytes on every machine.
import { encodePng } from './png.mjs';
import { byte, fbm, lattice } from './noise-maps.mjs';

const RAD = Math.PI / 180;
// ICRS to galactic (Hipparcos, ESA SP-1200 vol. 1, 1.5.3): rows are the galactic axes.
const TO_GALACTIC = [
  [-0.0548755604, -0.8734370902, -0.4838350155],
  [0.4941094279, -0.4448296300, 0.7469822445],
  [-0.8676661490, -0.1980763734, 0.4559837762],
];
// Faint star clouds bluish white, the dense ones towards the centre warmer.
const FAINT = [176, 196, 255];
const DENSE = [255, 238, 206];

const unit = (ra, dec) => [Math.cos(dec * RAD) * Math.cos(ra * RAD), Math.cos(dec * RAD) * Math.sin(ra * RAD), Math.sin(dec * RAD)];
function galactic(v) {
  const [x, y, z] = TO_GALACTIC.map((row) => row[0] * v[0] + row[1] * v[1] + row[2] * v[2]);
  return [((Math.atan2(y, x) / RAD) + 360) % 360, Math.asin(Math.max(-1, Math.min(1, z))) / RAD];
}

// How many of the outlines hold each cell of a galactic grid (l across, b
// down from +90). The band runs all round the sky, so each meridian is
// filled even-odd from the north galactic pole, which no outline holds.
function coverage(features, width, height) {
  const counts = new Float32Array(width * height);
  for (const feature of features) {
    const crossings = Array.from({ length: width }, () => []);
    const rings = feature.geometry.type === 'Polygon' ? [feature.geometry.coordinates] : feature.geometry.coordinates;
    for (const ring of rings.flat()) {
      const points = ring.map(([lon, lat]) => {
        const [l, b] = galactic(unit(lon, lat));
        return [(l / 360) * width, ((90 - b) / 180) * height];
      });
      for (let k = 0; k < points.length; k += 1) {
        const [x0, y0] = points[k];
        let [x1, y1] = points[(k + 1) % points.length];
        // An edge across l = 0 goes the short way round.
        if (x1 - x0 > width / 2) x1 -= width;
        if (x0 - x1 > width / 2) x1 += width;
        const lo = Math.min(x0, x1); const hi = Math.max(x0, x1);
        for (let c = Math.ceil(lo - 0.5); c + 0.5 < hi; c += 1) {
          const t = (c + 0.5 - x0) / (x1 - x0);
          crossings[((c % width) + width) % width].push(y0 + t * (y1 - y0));
        }
      }
    }
    crossings.forEach((list, c) => {
      list.sort((a, b) => a - b);
      for (let n = 0; n + 1 < list.length; n += 2) {
        for (let r = Math.max(0, Math.ceil(list[n] - 0.5)); r + 0.5 < list[n + 1] && r < height; r += 1) counts[r * width + c] += 1;
      }
    });
  }
  return counts;
}

// A box blur, three times over, wrapping in l and stopping at the poles.
function soften(grid, width, height, radius) {
  const tmp = new Float32Array(grid.length);
  const span = 2 * radius + 1;
  for (let pass = 0; pass < 3; pass += 1) {
    for (let r = 0; r < height; r += 1) {
      for (let c = 0; c < width; c += 1) {
        let sum = 0;
        for (let d = -radius; d <= radius; d += 1) sum += grid[r * width + (((c + d) % width) + width) % width];
        tmp[r * width + c] = sum / span;
      }
    }
    for (let r = 0; r < height; r += 1) {
      for (let c = 0; c < width; c += 1) {
        let sum = 0;
        for (let d = -radius; d <= radius; d += 1) sum += tmp[Math.max(0, Math.min(height - 1, r + d)) * width + c];
        grid[r * width + c] = sum / span;
      }
    }
  }
}

function sample(grid, width, height, l, b) {
  const x = (l / 360) * width - 0.5;
  const y = Math.max(0, Math.min(height - 1, ((90 - b) / 180) * height - 0.5));
  const c0 = Math.floor(x); const r0 = Math.floor(y);
  const fx = x - c0; const fy = y - r0;
  const at = (r, c) => grid[Math.min(height - 1, r) * width + (((c % width) + width) % width)];
  return (at(r0, c0) * (1 - fx) + at(r0, c0 + 1) * fx) * (1 - fy) + (at(r0 + 1, c0) * (1 - fx) + at(r0 + 1, c0 + 1) * fx) * fy;
}

// The clouds of lg.json: centre and "major x minor" size in arcminutes.
function clouds(localGroup) {
  return localGroup.features
    .filter((f) => f.id === 'LMC' || f.id === 'SMC')
    .map((f) => {
      const [major, minor] = String(f.properties.dim).split('x').map(Number);
      const [lon, lat] = f.geometry.coordinates;
      return { centre: unit(lon, lat), sigma: ((major + minor) / 4 / 60) * RAD * 0.6 };
    });
}

// outlines: mw.json; localGroup: lg.json (both of npm d3-celestial).
export function milkyWayMap(outlines, localGroup, { width = 1024, height = 512, seed = 0x4d4c4b57 } = {}) {
  const gw = 1024; const gh = 512;
  const steps = coverage(outlines.features, gw, gh);
  // A wide glow under the outlines, as the band fades out rather than ends.
  const halo = Float32Array.from(steps);
  soften(halo, gw, gh, 10);
  soften(steps, gw, gh, 2);
  const glows = clouds(localGroup);
  const mottle = fbm(lattice(seed), 5);
  const levels = outlines.features.length;
  const rgb = new Uint8Array(width * height * 3);
  for (let j = 0; j < height; j += 1) {
    const dec = 90 - ((j + 0.5) / height) * 180;
    for (let i = 0; i < width; i += 1) {
      const ra = (0.5 - (i + 0.5) / width) * 360;
      const v = unit(ra, dec);
      const [l, b] = galactic(v);
      const dense = sample(steps, gw, gh, l, b) / levels;
      let light = dense ** 1.3 + 0.45 * sample(halo, gw, gh, l, b) / levels;
      for (const { centre, sigma } of glows) {
        const apart = Math.acos(Math.min(1, v[0] * centre[0] + v[1] * centre[1] + v[2] * centre[2]));
        light += 0.55 * Math.exp(-((apart / sigma) ** 2));
      }
      light *= 0.75 + 0.5 * mottle(v[0] * 6, v[1] * 6, v[2] * 6);
      const k = (j * width + i) * 3;
      const tint = FAINT.map((v, c) => v + (DENSE[c] - v) * Math.min(1, dense * 1.5));
      for (let c = 0; c < 3; c += 1) rgb[k + c] = byte(tint[c] * Math.min(1, light));
    }
  }
  return encodePng(width, height, rgb);
}
