// The Earth's magnetopause; inert for now.
export function createMagnetopause(scene) {
  void scene;
  return {
    mesh: null,
    state: { response: { valid: false }, current: { r0: 10, alpha: 0.58 } },
    update(spaceView, bodies, physical) {
      void spaceView, bodies, physical;
    },
  };
}
