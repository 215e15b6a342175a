// Arrival countdowns of Earth-directed CMEs; inert for now.
export function createCmeCountdowns() {
  return {
    update(time, camera, records, bodies, spaceView) {
      void time, camera, records, bodies, spaceView;
    },
  };
}
