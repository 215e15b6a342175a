// Where the bars above and below the space view's panels end, for the narrow
// layouts, which stack the panels between them: the storm badge and the camera
// buttons under it at the top, the page's tools row at the bottom. Their
// heights change as their rows wrap, so the sheets read the edges from custom
// properties on the root: --cv-badge-end (the shown badge's bottom, else 0),
// --cv-top-end (the camera buttons' bottom) and --cv-tools-top.
const px = (value) => `${Math.round(value)}px`;
const shown = (e) => e !== null && !e.hidden && e.getClientRects().length > 0;

export function installBarEdges(root = document) {
  const style = root.documentElement.style;
  const observed = new WeakSet();
  const parts = () => ({
    camera: root.querySelector('.solar-tools'),
    badge: root.querySelector('.storm-effect-status'),
    tools: root.querySelector('.tools'),
  });
  const measure = () => {
    const { camera, badge, tools } = parts();
    style.setProperty('--cv-badge-end', px(shown(badge) ? badge.getBoundingClientRect().bottom : 0));
    // The camera buttons stand under the badge there, so they are read after it.
    if (shown(camera)) style.setProperty('--cv-top-end', px(camera.getBoundingClientRect().bottom));
    if (shown(tools)) style.setProperty('--cv-tools-top', px(tools.getBoundingClientRect().top));
  };
  const resized = new ResizeObserver(measure);
  window.addEventListener('resize', measure);
  // Picks up the bars made since (the badge comes with the storm layer) and measures.
  const watch = () => {
    for (const e of Object.values(parts())) {
      if (e === null || observed.has(e)) continue;
      observed.add(e);
      resized.observe(e);
    }
    measure();
  };
  return {
    watch,
    dispose() {
      resized.disconnect();
      window.removeEventListener('resize', measure);
    },
  };
}
