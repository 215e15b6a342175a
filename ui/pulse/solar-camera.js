// The space view's camera. Until the space viewer arrives it never takes the
// camera over, so the Pulse view keeps its own zoom.
export function createSpaceCamera(camera, bodies) {
  void camera;
  void bodies;
  const state = { mode: 'inactive' };
  return {
    active: false,
    enter() {},
    leave() {},
    back() {},
    drag(dx, dy, pan) {
      void dx, dy, pan;
    },
    zoom(delta) {
      void delta;
    },
    select(target) {
      void target;
    },
    preset(name) {
      void name;
    },
    frame(centre, radius) {
      void centre, radius;
    },
    surface(body, direction) {
      void body, direction;
    },
    lookDirection(direction) {
      void direction;
    },
    cinematic(flag) {
      void flag;
    },
    configure(physical) {
      void physical;
    },
    shift(vector) {
      void vector;
    },
    storm(g, radius) {
      void g, radius;
    },
    update(dt) {
      void dt;
    },
    state,
  };
}
