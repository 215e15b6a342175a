// The coronal-hole layer on the Sun; no hole is ever loaded yet.
export function createCoronalHoles(scene) {
  void scene;
  return {
    update(time, bodies, physical, spaceView) {
      void time, bodies, physical, spaceView;
    },
    focus(id) {
      void id;
      return null;
    },
  };
}
