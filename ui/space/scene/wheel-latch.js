// A turn of the wheel that began over the scene stays the scene's until the
// pointer moves or the wheel rests: meanwhile the dashboard's panels let the
// pointer through (the body's class "scene-wheel", interaction.css), so the column
// that appears under the pointer as the wheel opens the space view is not
// scrolled by the rest of the turn, whatever thread the engine scrolls on. A
// press, a move of more than a few pixels or a second without a notch gives
// them back (a busy page's late timer is the rest's only risk, hence its length).
const CLASS = 'scene-wheel';
const MOVE_PX = 4;
const REST_MS = 1000;

// Whether a pointer at `to` has left the turn's point `from` ({x, y}, or null: no turn).
export function movedOff(from, to, slop = MOVE_PX) {
  return from !== null && Math.hypot(to.x - from.x, to.y - from.y) > slop;
}

// Returns dispose(), which removes the listeners and the class.
export function installWheelLatch(canvas, root = document.body, { rest = REST_MS } = {}) {
  let at = null;
  let timer = null;
  const release = () => {
    clearTimeout(timer);
    timer = null;
    at = null;
    root.classList.remove(CLASS);
  };
  // A person's wheel only: a page's own events move nothing under the pointer.
  const onWheel = (e) => {
    if (!e.isTrusted) return;
    at ??= { x: e.clientX, y: e.clientY };
    root.classList.add(CLASS);
    clearTimeout(timer);
    timer = setTimeout(release, rest);
  };
  const onMove = (e) => {
    if (movedOff(at, { x: e.clientX, y: e.clientY })) release();
  };
  canvas.addEventListener('wheel', onWheel, { passive: true });
  window.addEventListener('pointermove', onMove, true);
  window.addEventListener('pointerdown', release, true);
  return () => {
    canvas.removeEventListener('wheel', onWheel);
    window.removeEventListener('pointermove', onMove, true);
    window.removeEventListener('pointerdown', release, true);
    release();
  };
}
