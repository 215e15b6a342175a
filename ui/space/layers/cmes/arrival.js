import { finite } from '../../../shared/guards.js';
// Where an Earth-directed cloud is drawn so that it meets the magnetopause at
// the modelled arrival time, and where an arrival clock goes on screen.

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

// A monotonic ease from the launch radius to the target: it starts at the
// launch speed (bounded), lands on the target exactly at the arrival and keeps
// the same slope after it, so the cloud never jumps or stops.
export function arrivalRadius({ time, referenceTime, arrival, startRadius, targetRadius, launchSpeed } = {}) {
  if (![time, referenceTime, arrival, startRadius, targetRadius, launchSpeed].every(finite)) return null;
  const duration = arrival - referenceTime;
  const span = targetRadius - startRadius;
  if (!(duration > 0) || !(span > 0)) return null;
  const u = Math.max(0, (time - referenceTime) / duration);
  const slope = clamp((launchSpeed * duration) / span, 0.1, 1.9);
  if (u < 1) return startRadius + span * (slope * u + (1 - slope) * u * u);
  return targetRadius + ((time - arrival) * span * (2 - slope)) / duration;
}

const MARGIN = 8;
const GAP = 6;

const apart = (a, b) =>
  a.x + a.width + GAP <= b.x || b.x + b.width + GAP <= a.x || a.y + a.height + GAP <= b.y || b.y + b.height + GAP <= a.y;

// 0, +1, -1, +2, -2, ... up to n steps each way.
function* alternating(n) {
  yield 0;
  for (let k = 1; k <= n; k += 1) {
    yield k;
    yield -k;
  }
}

// The first free box near a screen point, added to `occupied`; null when none fits.
export function placeClock(x, y, width, height, occupied, screenWidth, screenHeight) {
  if (![x, y, width, height, screenWidth, screenHeight].every(finite) || !(width > 0) || !(height > 0)) return null;
  const maxX = screenWidth - width - MARGIN;
  const maxY = screenHeight - height - MARGIN;
  if (maxX < MARGIN || maxY < MARGIN) return null;
  const left = clamp(x - width / 2, MARGIN, maxX);
  const top = clamp(y - MARGIN - height, MARGIN, maxY);
  const boxes = Array.isArray(occupied) ? occupied : [];
  const columns = Math.ceil(screenWidth / (width + GAP));
  const rows = Math.ceil(screenHeight / (height + GAP));
  for (const row of alternating(rows)) {
    const by = top + row * (height + GAP);
    if (by < MARGIN || by > maxY) continue;
    for (const column of alternating(columns)) {
      const bx = left + column * (width + GAP);
      if (bx < MARGIN || bx > maxX) continue;
      const box = { x: bx, y: by, width, height };
      if (boxes.every((other) => apart(box, other))) {
        boxes.push(box);
        return box;
      }
    }
  }
  return null;
}
