// A click on the canvas: a primary button let go within a few pixels of where
// it went down, while the view is active. Drags that orbit the camera are no click.
const CLICK_SLOP = 5;

// Whether a press at start and a release `up` ({button, clientX, clientY}) make a click.
export function isClick(start, up) {
  return start !== null && up.button === 0 && Math.hypot(up.clientX - start.x, up.clientY - start.y) <= CLICK_SLOP;
}

// Calls clicked(clientX, clientY) for each click while active() is true.
// Returns dispose(), which removes the canvas listeners.
export function installPointerClick(canvas, { active, clicked }) {
  let down = null;
  const onDown = (e) => {
    down = { x: e.clientX, y: e.clientY };
  };
  const onUp = (e) => {
    const start = down;
    down = null;
    if (isClick(start, e) && active()) clicked(e.clientX, e.clientY);
  };
  canvas.addEventListener('pointerdown', onDown);
  canvas.addEventListener('pointerup', onUp);
  return () => {
    canvas.removeEventListener('pointerdown', onDown);
    canvas.removeEventListener('pointerup', onUp);
  };
}
