// The figures that the seasonal bursts trace, and their fixed per-point numbers.
import { seasonOf } from './seasons.js';

export const BURST_STYLES = new Map([
  ['great', { color: '#ffe49b', accent: '#fffbea', shape: 'new_year' }],
  ['good', { color: '#8bf5d2', accent: '#edfffc', shape: 'valentine' }],
  ['normal', { color: '#8bdfff', accent: '#e6faff', shape: 'peace' }],
  ['bad', { color: '#c8b1ff', accent: '#f5eaff', shape: 'twin' }],
  ['sad', { color: '#9cbaff', accent: '#e6eeff', shape: 'valentine' }],
  ['thank_you', { color: '#ffd79d', accent: '#fff5dc', shape: 'valentine' }],
  ['not_alone', { color: '#b7a6ff', accent: '#9ef8ef', shape: 'twin' }],
  ['beautiful_day', { color: '#ffe27b', accent: '#fff7c7', shape: 'new_year' }],
  ['memory', { color: '#7ce8ee', accent: '#ecffff', shape: 'peace' }],
]);

// { color, accent, shape } of a burst for `mood`, or null when it draws nothing.
export function burstStyle(mood, reaction = false) {
  const season = seasonOf(mood);
  const table = typeof mood === 'string' ? BURST_STYLES.get(mood) : undefined;
  if (!season && !table) return null;
  const style = season ?? table;
  const shape = table ? table.shape : reaction ? 'valentine' : mood;
  return { color: style.color, accent: style.accent, shape };
}

const fraction = (x) => x - Math.floor(x);

// The three fixed pseudo-random numbers of point i, each in [0, 1).
export function burstSeeds(i) {
  return [fraction(Math.sin(127.1 * i + 311.7) * 43758.5453), fraction(0.61803398875 * i), fraction(0.41421356 * i)];
}

// Point i of n of a shape, on a unit scale in the burst's plane.
export function shapePoint(shape, i, n) {
  const a = (2 * Math.PI * i) / n;
  switch (shape) {
    case 'peace':
      return [Math.sin(a), Math.cos(a)];
    case 'new_year': {
      const k = 1 + 0.2 * Math.sin(9 * a);
      return [Math.cos(a) * k, Math.sin(a) * k];
    }
    case 'valentine':
      return [
        (16 * Math.sin(a) ** 3) / 18,
        (13 * Math.cos(a) - 5 * Math.cos(2 * a) - 2 * Math.cos(3 * a) - Math.cos(4 * a)) / 18,
      ];
    case 'easter':
      return [Math.sin(a) * (0.7 - 0.18 * Math.cos(a)), Math.cos(a)];
    case 'halloween': {
      const c = Math.cos(a);
      return [0.7 * Math.sin(a), c >= 0 ? c : -0.55 + 0.15 * Math.sin(12 * a)];
    }
    case 'twin': {
      const side = i < n / 2 ? -0.45 : 0.45;
      return [0.55 * Math.sin(2 * a) + side, 0.8 * Math.cos(2 * a)];
    }
    default: {
      const arm = i % 6;
      const step = Math.floor(i / 6) / (n / 6);
      const radius = 0.12 + 0.88 * step;
      const sideKey = i % 5;
      const side = sideKey === 0 ? -1 : sideKey === 1 ? 1 : 0;
      const offset = side * 0.18 * Math.sin(3 * Math.PI * step) ** 2;
      const turn = (arm * Math.PI) / 3;
      const c = Math.cos(turn);
      const s = Math.sin(turn);
      // Along the arm (0, radius), offset across it, then turned by the arm's angle.
      return [offset * c - radius * s, offset * s + radius * c];
    }
  }
}

// The outline of the snowflake: six arms with two pairs of side branches.
export function snowflakeSegments() {
  const segments = [];
  for (let arm = 0; arm < 6; arm += 1) {
    const turn = (arm * Math.PI) / 3;
    const c = Math.cos(turn);
    const s = Math.sin(turn);
    const at = (x, y) => [x * c - y * s, x * s + y * c];
    segments.push([at(0, 0), at(0, 1)]);
    for (const along of [0.45, 0.72]) {
      for (const side of [-1, 1]) {
        const branch = 0.16;
        segments.push([at(0, along), at(side * branch * Math.sin(Math.PI / 3), along + branch * Math.cos(Math.PI / 3))]);
      }
    }
  }
  return segments;
}
