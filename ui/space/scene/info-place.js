// Where the information box stands: in the part of the window that the panels,
// bars, badges and the bodies' discs leave free, at that part's lower right,
// so it covers no control and no body, and clear of the point a person clicked
// to pick the object, so the object stays in sight and a second click there
// reaches it. Where no part is
// free, the style sheet's own place holds.
import { FRAMED_OVERLAYS, freeArea } from '../base/free-area.js';

const OTHERS = FRAMED_OVERLAYS.join(', ');
const MARGIN = 12;
const WIDTH = 360;
// The overview's pair is wide; the box is about as wide as it is tall.
const SHAPE = 1;

// Around the clicked point, the part the box keeps clear of.
const CLEAR = 80;
// Around a body's disc, the gap the box keeps.
const BODY_GAP = 6;

// The box's place in a width x height window with these taken boxes
// ({ x, y, width, height }), clear of the bodies' discs on screen (`bodies`,
// { x, y, r }) and of the point `at` ({ x, y }) where it can be: its right
// and bottom offsets, its width and its greatest height, in CSS pixels; null
// when no free part is large enough.
export function infoPlace(boxes, width, height, at = null, bodies = []) {
  const around = at ? [{ x: at.x - CLEAR, y: at.y - CLEAR, width: 2 * CLEAR, height: 2 * CLEAR }] : [];
  const discs = bodies
    .filter((c) => [c?.x, c?.y, c?.r].every(Number.isFinite) && c.r > 0)
    .map((c) => ({ x: c.x - c.r - BODY_GAP, y: c.y - c.r - BODY_GAP, width: 2 * (c.r + BODY_GAP), height: 2 * (c.r + BODY_GAP) }));
  const area = freeArea([...boxes, ...discs, ...around], width, height, SHAPE) ?? freeArea([...boxes, ...discs], width, height, SHAPE) ?? freeArea(boxes, width, height, SHAPE);
  if (!area) return null;
  return {
    right: width - area.right + MARGIN,
    bottom: height - area.bottom + MARGIN,
    width: Math.min(WIDTH, area.right - area.left - 2 * MARGIN),
    maxHeight: area.bottom - area.top - 2 * MARGIN,
  };
}

function takenBoxes() {
  const boxes = [];
  for (const element of document.querySelectorAll(OTHERS)) {
    // A panel that keeps its room unseen (narrow.css) leaves it to the box.
    if (element.hidden || element.getClientRects().length === 0 || getComputedStyle(element).visibility === 'hidden') continue;
    const r = element.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) boxes.push({ x: r.left, y: r.top, width: r.width, height: r.height });
  }
  return boxes;
}

// Keeps the box in free space while it is shown: placed as it opens, when the
// window changes and, as panels open, close and grow, every half second. The
// point of the last click on the canvas is the one it keeps clear of, and the
// discs bodies() gives ({ x, y, r } on screen). placed() follows each placing.
// Returns the function that stops it.
export function keepInFreeSpace(box, canvas, { every = 500, bodies = () => [], placed = () => {} } = {}) {
  let timer = null;
  let at = null;
  // In the capture phase: the click's own handler opens the box.
  const clicked = (e) => {
    if (e.target === canvas) at = { x: e.clientX, y: e.clientY };
  };
  window.addEventListener('pointerup', clicked, true);
  const place = () => {
    let discs = [];
    try {
      discs = bodies() ?? [];
    } catch {
      discs = [];
    }
    const p = infoPlace(takenBoxes(), window.innerWidth, window.innerHeight, at, discs);
    const set = (name, value) => box.style.setProperty(name, p ? `${value}px` : '');
    box.style.left = p ? 'auto' : '';
    set('right', p?.right);
    set('bottom', p?.bottom);
    set('width', p?.width);
    set('max-height', p?.maxHeight);
    placed();
  };
  const stop = () => {
    clearInterval(timer);
    timer = null;
  };
  const follow = () => {
    if (box.hidden) return stop();
    place();
    timer ??= setInterval(place, every);
  };
  const shownOrHidden = new MutationObserver(follow);
  shownOrHidden.observe(box, { attributes: true, attributeFilter: ['hidden'] });
  const resized = () => box.hidden || place();
  window.addEventListener('resize', resized);
  follow();
  return function dispose() {
    stop();
    shownOrHidden.disconnect();
    window.removeEventListener('pointerup', clicked, true);
    window.removeEventListener('resize', resized);
  };
}
