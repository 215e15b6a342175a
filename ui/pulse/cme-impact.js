// The CME contact cue on the magnetopause; inert for now.
export function createCmeImpact(scene) {
  void scene;
  return {
    update(time, bodies, spaceView, physical, magnetopause, reduced, lowDetail) {
      void time, bodies, spaceView, physical, magnetopause, reduced, lowDetail;
    },
  };
}
