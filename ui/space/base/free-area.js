// The overlays laid over the space view and the part of the window they leave
// free. The overview frames the Sun and the Earth into that part, and the CME
// clocks count the overlays as taken places.

// Every panel, bar and badge that sits over the scene while the space view is shown.
export const OVERLAYS = [
  '.pulse-header .brand',
  '.solar-immersive',
  '.solar-left',
  '.solar-right',
  '.solar-tools',
  '.solar-dock > *',
  '.space-observatory',
  '.space-panels-toggle',
  '.storm-effect-status',
  '.tools',
  '.pulse-footer > span',
  '.solar-object-info',
  '.cme-impact-notice',
];

// The shown overlays' boxes, { x, y, width, height } in CSS pixels.
export function overlayBoxes(root = document) {
  const boxes = [];
  for (const element of root.querySelectorAll(OVERLAYS.join(', '))) {
    if (element.hidden || element.getClientRects().length === 0) continue;
    const r = element.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) boxes.push({ x: r.left, y: r.top, width: r.width, height: r.height });
  }
  return boxes;
}

// The free rectangle between the boxes of a width x height window: boxes that
// cross the middle line close it from the left or the right (by the side their
// centre is on); the others that overlap it across close it from above or below.
// Null when nothing sensible is left.
export function freeArea(boxes, width, height) {
  if (!(width > 0) || !(height > 0)) return null;
  let left = 0;
  let right = width;
  let top = 0;
  let bottom = height;
  const middle = height / 2;
  const sides = boxes.filter((b) => b.y < middle && b.y + b.height > middle);
  for (const b of sides) {
    if (b.x + b.width / 2 < width / 2) left = Math.max(left, b.x + b.width);
    else right = Math.min(right, b.x);
  }
  for (const b of boxes) {
    if (sides.includes(b) || b.x >= right || b.x + b.width <= left) continue;
    if (b.y + b.height <= middle) top = Math.max(top, b.y + b.height);
    else bottom = Math.min(bottom, b.y);
  }
  if (!(right - left >= 80 && bottom - top >= 80)) return null;
  return { left, top, right, bottom, width, height };
}

// The overlays' boxes and the free area, read at most every half second (reading
// boxes lays the page out).
export function watchOverlays(every = 500) {
  let at = -Infinity;
  let boxes = [];
  let area = null;
  const refresh = () => {
    const now = performance.now();
    if (now - at < every) return;
    at = now;
    boxes = overlayBoxes();
    area = freeArea(boxes, window.innerWidth, window.innerHeight);
  };
  return {
    boxes() {
      refresh();
      return boxes;
    },
    area() {
      refresh();
      return area;
    },
  };
}
