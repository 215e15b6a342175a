// The user's hands on the scene: drag turns the Earth or the space camera, the
// wheel zooms and far enough out opens the space view; the reset button.
import { clampPitch, wheelDistance } from '../earth/globe-math.js';

// view: the page's { pointerDown, lastInteraction } state; target: the Earth
// camera's goal { yaw, pitch, distance }.
export function installPointerControls({ canvas, view, target, spaceCamera, controls, journey, backToPulse }) {
  const interacted = () => {
    view.lastInteraction = performance.now();
  };
  canvas.addEventListener('pointerdown', (e) => {
    view.pointerDown = true;
    interacted();
    journey.cancel();
    canvas.setPointerCapture?.(e.pointerId);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!view.pointerDown) return;
    interacted();
    if (spaceCamera.active) spaceCamera.drag(e.movementX, e.movementY, e.buttons === 2);
    else {
      target.yaw += 0.004 * e.movementX;
      target.pitch = clampPitch(target.pitch + 0.003 * e.movementY);
    }
  });
  const release = () => {
    view.pointerDown = false;
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      interacted();
      journey.cancel();
      if (spaceCamera.active) {
        spaceCamera.zoom(e.deltaY);
        return;
      }
      const step = wheelDistance(target.distance, e.deltaY);
      target.distance = step.distance;
      if (step.opensSpace) {
        controls.enterEducational();
        spaceCamera.enter();
      }
    },
    { passive: false },
  );
  canvas.addEventListener('contextmenu', (e) => {
    if (spaceCamera.active) e.preventDefault();
  });
  document.getElementById('reset')?.addEventListener('click', () => {
    if (spaceCamera.active) spaceCamera.select('overview');
    else backToPulse();
  });
}
