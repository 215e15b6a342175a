// Geomagnetic storm effects; inert for now.
export function createStormEffects(scene) {
  void scene;
  return {
    update(time, bodies, spaceView, physical, magnetopause, reduced) {
      void time, bodies, spaceView, physical, magnetopause, reduced;
    },
  };
}
