// The frame rate the page shows and the governors it feeds: every 2 s the
// frames per second, and the frame intervals' median and 95th percentile with
// the renderer's memory counts as data of the performance line. A slow page
// first draws at a lower pixel ratio; only at the lowest does its frame cap come down.
import { frameCap } from '../earth/globe-math.js';

const WINDOW_MS = 2000;
const KEPT = 600;

export function createFrameStats({ renderer, adaptive, pixels, view, line }) {
  const samples = [];
  let frames = 0;
  let since = performance.now();

  function report(now) {
    const fps = (frames * 1000) / (now - since);
    frames = 0;
    since = now;
    const cap = frameCap({ mining: view.mining, quality: view.quality, adaptiveCap: adaptive.cap });
    const lowest = pixels.lowest;
    const before = pixels.ratio;
    if (pixels.measure(fps, { cap, mining: view.mining }) !== before) renderer.setPixelRatio(pixels.ratio);
    if (lowest) adaptive.measure(fps, { mining: view.mining, quality: view.quality });
    line.textContent = `${Math.round(fps)} FPS · Local rendering`;
    const sorted = [...samples].sort((a, b) => a - b);
    const at = (q) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1) : '');
    line.dataset.p50 = at(0.5);
    line.dataset.p95 = at(0.95);
    line.dataset.geometries = String(renderer.info.memory.geometries);
    line.dataset.textures = String(renderer.info.memory.textures);
  }

  return {
    // A drawn frame, interval ms after the one before (none for the first).
    frame(interval) {
      if (interval !== null) {
        samples.push(interval);
        if (samples.length > KEPT) samples.shift();
      }
      frames += 1;
    },
    // After the frame is drawn: the figures, once the window is full.
    measure(now) {
      if (now - since >= WINDOW_MS) report(now);
    },
  };
}
