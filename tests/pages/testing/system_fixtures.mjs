// Stub data for the true-scale scene's browser tests: PNG images and JPL
// samples of Titan made of consistent vectors.
import { encodePng } from '../../../scripts/page-assets/png.mjs';
import * as Astronomy from 'astronomy-engine';

const AU_KM = 149597870.7;
export const DAY = 86400;

// A minimal RGB PNG of width × height in one colour.
export function png(width, height, [r, g, b]) {
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < rgb.length; i += 3) rgb.set([r, g, b], i);
  return encodePng(width, height, rgb);
}

// Titan on a circular orbit around the library's Saturn: hourly samples over
// the three days Horizons returns for `day`, velocities the derivative of the positions.
export function titanReply(day, retrieved = day * DAY) {
  const saturn = (t) => {
    const v = Astronomy.HelioVector(Astronomy.Body.Saturn, Astronomy.MakeTime(new Date(t * 1000)));
    return [v.x * AU_KM, v.y * AU_KM, v.z * AU_KM];
  };
  const R = 1221870;
  const w = (2 * Math.PI) / (15.945 * DAY);
  const samples = [];
  for (let i = 0; i <= 72; i += 1) {
    const t = (day - 1) * DAY + i * 3600;
    const s = saturn(t);
    const s1 = saturn(t + 1);
    const a = w * t;
    samples.push({
      t,
      p: [s[0] + R * Math.cos(a), s[1] + R * Math.sin(a), s[2]],
      v: [s1[0] - s[0] - R * w * Math.sin(a), s1[1] - s[1] + R * w * Math.cos(a), s1[2] - s[2]],
    });
  }
  return { body: 'titan', day, samples, source: 'NASA/JPL Horizons', classification: 'MODELLED', frame: 'ICRF heliocentric', units: 'km, km/s, UTC seconds', retrieved };
}

