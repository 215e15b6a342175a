// The observatory's archived observation for the selected time; adds nothing yet.
// `box` is the observatory's element the panel appends its section to.
export function installSolarArchive(box) {
  void box;
}
