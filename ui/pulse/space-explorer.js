// The observatory's event list and pinned comparison; adds nothing yet.
// `box` is the observatory's element the panel appends its section to.
export function installExplorer(box) {
  void box;
}
