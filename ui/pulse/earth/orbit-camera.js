// The Pulse view's camera: a goal { yaw, pitch, distance } that the pointer,
// the journeys and the events set, approached smoothly every frame, with a slow
// turn of the Earth while nobody touches it.
import { START_VIEW, approach, clampPitch } from './globe-math.js';

const IDLE_AFTER_MS = 6000;

// camera: the page's camera; earth: the Earth's group, which turns by yaw and pitch.
export function createOrbitCamera(camera, earth) {
  const target = { ...START_VIEW };
  const current = { ...START_VIEW };
  return {
    target,
    current,
    get: () => ({ yaw: target.yaw, pitch: target.pitch, distance: target.distance }),
    set(c) {
      target.yaw = c.yaw;
      target.pitch = clampPitch(c.pitch);
      target.distance = c.distance;
    },
    // sinceInteraction: ms since the user last touched the scene; still: no
    // idle turn (reduced motion, a drag, a journey); quiet: the slower turn.
    // In the space view its own camera moves; the Earth still turns.
    update(dt, { sinceInteraction, still, quiet, inSpace }) {
      if (!still && !inSpace && sinceInteraction > IDLE_AFTER_MS) target.yaw += (quiet ? 0.012 : 0.025) * dt;
      const k = approach(dt);
      current.yaw += (target.yaw - current.yaw) * k;
      current.pitch += (target.pitch - current.pitch) * k;
      current.distance += (target.distance - current.distance) * k;
      if (!inSpace) {
        camera.position.x += (0 - camera.position.x) * k;
        camera.position.y += (0 - camera.position.y) * k;
        camera.position.z += (current.distance - camera.position.z) * k;
        camera.lookAt(0, 0, 0);
      }
      earth.rotation.set(current.pitch, current.yaw, 0);
    },
  };
}
