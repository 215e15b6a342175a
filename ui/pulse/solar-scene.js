// The space-weather scene around the Earth; empty until the space viewer arrives.
export function createSolarScene(scene, earth) {
  void scene;
  void earth;
  const bodies = {
    sun: { position: { x: -5.784, y: 0, z: 0 }, radius: 1 },
    earth: { position: { x: 0, y: 0, z: 0 }, radius: 1 },
  };
  return {
    bodies,
    cmes: { records: [], pick: () => null },
    objects: [],
    update(time, blend, earthX, reduced, lowDetail, physical) {
      void time, blend, earthX, reduced, lowDetail, physical;
    },
    physicalFrame(blend, frameBodies) {
      void blend, frameBodies;
    },
    auroraFrame(unixSeconds, blend, reduced, sunPosition) {
      void unixSeconds, blend, reduced, sunPosition;
    },
  };
}
