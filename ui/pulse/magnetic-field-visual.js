// The illustrative magnetosphere field lines; nothing is drawn yet.
export function createMagneticField() {
  return {
    mesh: null,
    compression: 1,
    update(snapshot, selectedTime, clock, reduced, cmeLayer) {
      void snapshot, selectedTime, clock, reduced, cmeLayer;
    },
    clear() {},
  };
}
