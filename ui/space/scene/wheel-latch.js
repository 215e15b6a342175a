// A turn of the wheel that began over the scene stays the scene's until the
// wheel rests: the panels that appear under the pointer as the wheel opens the
// space view (the narrow layouts' column) do not take the rest of the turn and
// scroll, so the view opens with the column at its top. The notches that reach
// a panel meanwhile go to the canvas, as the turn's first ones did.
const REST_MS = 400;

// Whether a notch at `now` (ms) still belongs to a turn whose last scene notch came at `last`.
export function latched(last, now, rest = REST_MS) {
  return now - last >= 0 && now - last < rest;
}

// Returns dispose(), which removes the listener.
export function installWheelLatch(canvas, { rest = REST_MS, now = () => performance.now() } = {}) {
  let last = -Infinity;
  const onWheel = (e) => {
    const t = now();
    if (e.target === canvas) {
      last = t;
      return;
    }
    if (!latched(last, t, rest) || !e.isTrusted) return;
    last = t;
    e.preventDefault();
    e.stopPropagation();
    canvas.dispatchEvent(new WheelEvent('wheel', {
      deltaX: e.deltaX, deltaY: e.deltaY, deltaZ: e.deltaZ, deltaMode: e.deltaMode,
      clientX: e.clientX, clientY: e.clientY, screenX: e.screenX, screenY: e.screenY,
      ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
      bubbles: true, cancelable: true,
    }));
  };
  window.addEventListener('wheel', onWheel, { capture: true, passive: false });
  return () => window.removeEventListener('wheel', onWheel, { capture: true });
}
