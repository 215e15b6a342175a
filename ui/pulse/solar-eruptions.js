// Flares and eruptions on the Sun; inert for now.
export function createSolarEruptions(scene) {
  void scene;
  return {
    update(time, bodies, physical, spaceView, reduced) {
      void time, bodies, physical, spaceView, reduced;
    },
  };
}
