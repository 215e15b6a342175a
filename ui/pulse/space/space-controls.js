// The observatory controls of the space view; none are built yet.
export function installSpaceControls() {
  return {
    scale: 'educational',
    enterEducational() {},
  };
}
