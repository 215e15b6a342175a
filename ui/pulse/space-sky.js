// The Milky Way backdrop; inert for now.
export async function createMilkyWay(scene) {
  void scene;
  return {
    update(camera, spaceView, time, educational) {
      void camera, spaceView, time, educational;
    },
  };
}
