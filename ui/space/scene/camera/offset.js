// The view offset that puts the middle of the free area where the picture's
// middle would be, eased so the scene slides rather than jumps.

// The pixel shift that centres area { left, top, right, bottom, width, height }; none without an area.
export function offsetTarget(area) {
  if (!area) return { x: 0, y: 0 };
  return { x: area.width / 2 - (area.left + area.right) / 2, y: area.height / 2 - (area.top + area.bottom) / 2 };
}

// The camera's view offset eased toward the free area's centre (toward none without an area).
export function createViewOffset(camera) {
  const shift = { x: 0, y: 0, width: 0, height: 0 };
  let target = { x: 0, y: 0 };
  // Within a tenth of a pixel of where the free area puts it.
  const near = () => Math.abs(target.x - shift.x) < 0.1 && Math.abs(target.y - shift.y) < 0.1;
  function clear() {
    shift.x = 0;
    shift.y = 0;
    if (camera.view?.enabled) camera.clearViewOffset();
  }
  return {
    follow(area, k) {
      if (area) {
        shift.width = area.width;
        shift.height = area.height;
      }
      target = offsetTarget(area);
      shift.x += (target.x - shift.x) * k;
      shift.y += (target.y - shift.y) * k;
      // Once settled it stands at the target, so a still view draws still pictures.
      if (near()) {
        shift.x = target.x;
        shift.y = target.y;
      }
      if (Math.abs(shift.x) < 0.5 && Math.abs(shift.y) < 0.5 && !area) clear();
      else if (shift.width > 0 && shift.height > 0) camera.setViewOffset?.(shift.width, shift.height, shift.x, shift.y, shift.width, shift.height);
    },
    clear,
    get settled() {
      return near();
    },
    get shift() {
      return { x: shift.x, y: shift.y };
    },
  };
}
