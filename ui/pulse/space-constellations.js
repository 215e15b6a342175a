// Constellation figures; inert for now.
export async function createConstellations(scene) {
  void scene;
  return {
    update(camera, physical) {
      void camera, physical;
    },
  };
}
