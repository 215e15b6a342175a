// The CME clouds of the space view; none are drawn yet.
export function createCmes(group) {
  void group;
  return {
    records: [],
    update(snapshot, time, enabled, frame) {
      void snapshot, time, enabled, frame;
    },
    pick(ray) {
      void ray;
      return null;
    },
  };
}
