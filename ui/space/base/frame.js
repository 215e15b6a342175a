// The frame every scene layer reads: built once per animation frame by the
// page's loop and handed to each layer's update(frame). One unit per quantity:
//   nowMs          the page clock (performance.now()), ms: what animations run on
//   seconds        the selected moment, Unix seconds: what the data and the sky show
//   bodies         the drawn bodies by id, { position, radius, ... } in scene units
//   inSpace        the space view's camera is active
//   physical       "Physical proportions" rather than the educational scene
//   blend          0..1, from the Pulse view to the space view
//   lowDetail      draw at reduced cost (reduced motion, low quality or mining)
//   reducedMotion  the user asked for reduced motion
//   camera         the page's camera (a THREE.PerspectiveCamera), or null
//   pixelHeight    the drawing buffer's height in device pixels, for sizes on screen
const DEFAULTS = Object.freeze({
  nowMs: 0,
  seconds: 0,
  bodies: Object.freeze({}),
  inSpace: false,
  physical: false,
  blend: 0,
  lowDetail: false,
  reducedMotion: false,
  camera: null,
  pixelHeight: 0,
});

// A frame with the given fields; the others take their resting values.
export function makeFrame(fields = {}) {
  return { ...DEFAULTS, ...fields };
}
