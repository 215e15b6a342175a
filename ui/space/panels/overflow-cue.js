// Panels whose content goes on past their edge say so: a class for each side
// with more to scroll to, which the sheets show as a fade and a cue. Overlay
// scrollbars (WebKitGTK's, for one) stay invisible until scrolled, so the bar
// alone does not tell.

// Which sides of a scroller { scrollTop, scrollHeight, clientHeight } hide content.
export function hiddenSides({ scrollTop, scrollHeight, clientHeight }) {
  return { above: scrollTop > 1, below: scrollTop + clientHeight < scrollHeight - 1 };
}

// Watches the panels that match `selector`; watch() again picks up panels made since.
export function installOverflowCues(selector = '.space-panel', root = document) {
  const watched = new WeakSet();
  const mark = (panel) => {
    const { above, below } = hiddenSides(panel);
    panel.classList.toggle('space-more-above', above);
    panel.classList.toggle('space-more-below', below);
  };
  const resized = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const panel = entry.target.closest(selector) ?? entry.target;
      mark(panel);
    }
  });
  const observeChildren = (panel) => {
    for (const child of panel.children) resized.observe(child);
  };
  const changed = new MutationObserver((records) => {
    for (const record of records) {
      observeChildren(record.target);
      mark(record.target);
    }
  });
  const watch = () => {
    for (const panel of root.querySelectorAll(selector)) {
      if (watched.has(panel)) continue;
      watched.add(panel);
      resized.observe(panel);
      observeChildren(panel);
      changed.observe(panel, { childList: true });
      panel.addEventListener('scroll', () => mark(panel), { passive: true });
      // Opening a details element inside changes the height without a new child.
      panel.addEventListener('toggle', () => mark(panel), true);
      mark(panel);
    }
  };
  watch();
  return { watch };
}
