// Prepares materials for the logarithmic depth buffer. three.js already does
// so for its own materials, so nothing is left to do until custom shaders arrive.
export function enableLogDepth(object) {
  void object;
}
