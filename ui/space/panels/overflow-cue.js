// Panels whose content goes on past their edge say so: a class for each side
// with more to scroll to, which the sheets show as a fade and a cue. Overlay
// scrollbars (WebKitGTK's, for one) stay invisible until scrolled, so the bar
// alone does not tell.
//
// The cues are the panel's own pseudo-elements, so scrollHeight counts them:
// a cue that makes room for itself would keep its panel "overflowing". The
// content's extent is read from the panel's children instead.

// Which sides of a scroller hide content, from its scrollTop and the bottom of
// its content (children and padding) and of its scrollport, in one frame.
export function hiddenSides({ scrollTop, contentBottom, visibleBottom }) {
  return { above: scrollTop > 1, below: contentBottom > visibleBottom + 1 };
}

const px = (value) => Number.parseFloat(value) || 0;

function measure(panel) {
  let bottom = -Infinity;
  for (const child of panel.children) {
    if (child.getClientRects().length === 0) continue;
    bottom = Math.max(bottom, child.getBoundingClientRect().bottom + px(getComputedStyle(child).marginBottom));
  }
  const box = panel.getBoundingClientRect();
  const visibleBottom = box.top + panel.clientTop + panel.clientHeight;
  const contentBottom = bottom === -Infinity ? -Infinity : bottom + px(getComputedStyle(panel).paddingBottom);
  return { scrollTop: panel.scrollTop, contentBottom, visibleBottom, visibleTop: box.top + panel.clientTop };
}

// How far below the scrollport's top a stuck heading reaches, so the top cue
// stands under it and not over it.
// The tallest heading is what a control scrolled into view keeps clear of.
function headingDepth(panel, headings, visibleTop) {
  let depth = 0;
  let tallest = 0;
  for (const heading of headings ? panel.querySelectorAll(headings) : []) {
    const r = heading.getBoundingClientRect();
    tallest = Math.max(tallest, r.height);
    if (r.height > 0 && r.top <= visibleTop + 1 && r.bottom > visibleTop) depth = Math.max(depth, r.bottom - visibleTop);
  }
  return { depth: Math.round(depth), tallest: Math.round(tallest) };
}

// Watches the panels that match `selector`; watch() again picks up panels made
// since. `headings`: the sticky headings inside them, which the top cue keeps clear.
// dispose() disconnects the observers.
export function installOverflowCues(selector = '.space-panel', { root = document, headings = '' } = {}) {
  const watched = new WeakSet();
  const mark = (panel) => {
    const seen = measure(panel);
    const { above, below } = hiddenSides(seen);
    panel.classList.toggle('space-more-above', above);
    panel.classList.toggle('space-more-below', below);
    const { depth, tallest } = headingDepth(panel, headings, seen.visibleTop);
    if (above) panel.style.setProperty('--cv-cue-top', `${depth}px`);
    panel.style.setProperty('--cv-heading-height', `${tallest}px`);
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
  return {
    watch,
    dispose() {
      resized.disconnect();
      changed.disconnect();
    },
  };
}
