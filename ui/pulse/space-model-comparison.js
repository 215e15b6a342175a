// The observatory's model-versus-observation chart; adds nothing yet.
// `box` is the observatory's element the panel appends its section to.
export function installModelComparison(box) {
  void box;
}
