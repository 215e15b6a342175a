import { finite, own } from '../../../shared/guards.js';
// Artwork parameters of a CME's plasma effects, stable per CME id. They shape
// the drawing only; nothing here is a measured property of the event.

const encoder = new TextEncoder();
const clamp01 = (value) => Math.min(1, Math.max(0, value));

// 32-bit FNV-1a of the UTF-8 bytes of a text.
export function fnv1a(text) {
  let hash = 2166136261;
  for (const byte of encoder.encode(String(text))) {
    hash ^= byte;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

export const fract = (value) => value - Math.floor(value);
const noise = (x) => fract(Math.sin(127.1 * x + 311.7) * 43758.5453);

// Four numbers in [0, 1) per ribbon, the same on every run.
export function ribbonSeeds(index) {
  return [noise(index + 1), noise(index + 211), noise(index + 809), noise(index + 1433)];
}

export function plasmaStyle(event) {
  const speed = own(event, 'speed');
  const halfAngle = own(event, 'halfAngle');
  const speedFactor = finite(speed) ? clamp01((speed - 200) / 1600) : 0;
  const widthFactor = finite(halfAngle) ? clamp01((halfAngle - 10) / 70) : 0;
  return {
    seed: (fnv1a(own(event, 'id') ?? '') / 2 ** 32) * 97,
    speedFactor,
    widthFactor,
    strength: 0.65 * speedFactor + 0.35 * widthFactor,
    motion: 1 + 0.8 * speedFactor,
  };
}
