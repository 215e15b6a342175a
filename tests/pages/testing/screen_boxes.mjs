// Boxes and circles on screen, as the space view's layout tests compare them:
// a box is {x, y, width, height}, a body's disc {x, y, r}.
export const overlapping = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// Whether the box reaches inside the disc.
export const covers = (box, c) => {
  const dx = Math.max(box.x - c.x, 0, c.x - (box.x + box.width));
  const dy = Math.max(box.y - c.y, 0, c.y - (box.y + box.height));
  return dx * dx + dy * dy < c.r * c.r;
};
