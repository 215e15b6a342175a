// The true-scale solar system; inert until the space viewer arrives.
export function createPhysicalSystem(scene, earth, solarScene) {
  void scene;
  void earth;
  void solarScene;
  return {
    bodies: {},
    cmes: { records: [], pick: () => null },
    focus(body) {
      void body;
      return null;
    },
    prepare(body, time) {
      void body, time;
      return Promise.resolve();
    },
    update(time, physical) {
      void time, physical;
    },
    reset() {},
    shift: { x: 0, y: 0, z: 0 },
    visualCount: 0,
  };
}
