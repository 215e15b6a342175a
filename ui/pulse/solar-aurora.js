// The auroral curtains around the Earth; nothing is drawn yet.
export function createAurora(earthMesh) {
  void earthMesh;
  return {
    mesh: null,
    count: 0,
    updateData(snapshot, time) {
      void snapshot, time;
    },
    update(seconds, blend, reduced, layers, sunPosition) {
      void seconds, blend, reduced, layers, sunPosition;
    },
  };
}
