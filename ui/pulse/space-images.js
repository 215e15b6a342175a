// The observatory's latest observed Sun image; adds nothing yet.
// `box` is the observatory's element the panel appends its section to.
export function installSolarImages(box) {
  void box;
}
