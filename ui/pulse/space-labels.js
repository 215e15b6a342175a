// Names of the bodies in the space view; inert for now.
export function createBodyLabels() {
  return {
    update(time, camera, bodies, physical) {
      void time, camera, bodies, physical;
    },
  };
}
