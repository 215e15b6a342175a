// Picking and hovering of space objects; inert for now.
export function installSolarInteraction(canvas, camera, members, active) {
  void canvas, camera, members, active;
}
