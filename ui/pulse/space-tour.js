// The guided tours of the observatory; adds nothing yet.
// `box` is the observatory's element the panel appends its section to.
export function installTour(box) {
  void box;
}
