// Geomagnetic storm effects and the CME impact; inert for now.
export function createStormEffects(scene) {
  void scene;
  return {
    update(time, bodies, spaceView, physical, magnetopause, reduced) {
      void time, bodies, spaceView, physical, magnetopause, reduced;
    },
  };
}

export function createCmeImpact(scene) {
  void scene;
  return {
    update(time, bodies, spaceView, physical, magnetopause, reduced, lowDetail) {
      void time, bodies, spaceView, physical, magnetopause, reduced, lowDetail;
    },
  };
}
