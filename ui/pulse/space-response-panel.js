// The observatory's Earth-response panel; adds nothing yet.
// `box` is the observatory's element the panel appends its section to.
export function installResponsePanel(box) {
  void box;
}
