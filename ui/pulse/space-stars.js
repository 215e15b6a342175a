// The bright-star catalogue; empty for now, so every search finds nothing.
export async function createCatalogStars(scene) {
  void scene;
  return {
    find(text, time) {
      void text, time;
      return null;
    },
    update(time, camera, spaceView, educational) {
      void time, camera, spaceView, educational;
    },
  };
}
