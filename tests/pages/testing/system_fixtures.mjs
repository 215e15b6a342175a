// Stub data for the true-scale scene's browser tests: PNG images and JPL
// samples of Titan made of consistent vectors.
import { deflateSync } from 'node:zlib';
import * as Astronomy from 'astronomy-engine';

const AU_KM = 149597870.7;
export const DAY = 86400;

// A minimal RGB PNG of width × height in one colour.
const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
export function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const row = Buffer.alloc(1 + 3 * width);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + 3 * x);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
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

