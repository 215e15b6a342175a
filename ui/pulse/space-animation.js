// Guided animations and documentaries of the space view; inert for now.
export function installAnimation({ available, prepare, project, camera, canvas, reduced, storm } = {}) {
  void available, prepare, project, camera, canvas, reduced, storm;
  return {
    update(seconds) {
      void seconds;
    },
  };
}
