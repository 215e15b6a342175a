// The body of an async function run in a page (the page tests' evaluate and the
// end-to-end test's probe both run it): every shown control is brought into
// view as a person would bring it (scrolled to, the nearest way), and the ways
// it is then not whole are returned as sentences: outside the window, cut by a
// box that clips it, only reachable sideways, or under a heading or a panel's cue.
const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const px = (value) => Number.parseFloat(value) || 0;
// The boxes that clip a control: the scrolling or clipping boxes of its
// containing blocks' chain (a fixed box escapes them all, an absolute one those
// up to its positioned ancestor).
const clips = (control) => {
  const boxes = [];
  for (let el = control; el && el !== document.documentElement; ) {
    const position = getComputedStyle(el).position;
    if (position === 'fixed') break;
    let parent = el.parentElement;
    if (position === 'absolute') while (parent && parent !== document.documentElement && getComputedStyle(parent).position === 'static') parent = parent.parentElement;
    if (!parent || parent === document.documentElement) break;
    const style = getComputedStyle(parent);
    if (style.overflowX !== 'visible' || style.overflowY !== 'visible') boxes.push(parent);
    el = parent;
  }
  return boxes;
};
const nameOf = (c) => `${c.id || c.getAttribute('aria-label') || c.textContent.trim().slice(0, 40) || c.value || c.tagName} (in ${c.parentElement.id || c.parentElement.className.split(' ')[0] || c.parentElement.tagName})`;
const measure = (control) => {
  const found = [];
  const r = control.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) return [];
  const name = nameOf(control);
  if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
    found.push(`${name}: outside the ${innerWidth}x${innerHeight} window (${Math.round(r.left)}, ${Math.round(r.top)}, ${Math.round(r.right)}, ${Math.round(r.bottom)})`);
  }
  for (const box of clips(control)) {
    const q = box.getBoundingClientRect();
    const left = q.left + box.clientLeft;
    const right = left + box.clientWidth;
    let top = q.top + box.clientTop;
    let bottom = top + box.clientHeight;
    const label = `${box.id ? `#${box.id}` : box.className || box.tagName}`;
    if (box.scrollLeft > 0.5) found.push(`${name}: ${label} must be scrolled sideways to show it`);
    if (box.classList.contains('space-more-above')) top += px(getComputedStyle(box).getPropertyValue('--cv-cue-top')) + px(getComputedStyle(box, '::before').height);
    if (box.classList.contains('space-more-below')) bottom -= px(getComputedStyle(box, '::after').height);
    if (r.left < left - 0.5 || r.right > right + 0.5 || r.top < top - 0.5 || r.bottom > bottom + 0.5) {
      found.push(`${name}: cut by ${label} (${Math.round(r.left)}–${Math.round(r.right)} × ${Math.round(r.top)}–${Math.round(r.bottom)} in ${Math.round(left)}–${Math.round(right)} × ${Math.round(top)}–${Math.round(bottom)})`);
    }
  }
  const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const own = at && (at === control || control.contains(at) || at.contains(control) || (control.closest('label') && at.closest('label') === control.closest('label')));
  if (!own) {
    const stack = document.elementsFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2).slice(0, 3).map((e) => e.id || e.className || e.tagName);
    found.push(`${name}: covered at its centre (${Math.round((r.left + r.right) / 2)}, ${Math.round((r.top + r.bottom) / 2)}) by ${stack.join(' over ') || 'nothing'}`);
  }
  return found;
};
const faults = [];
for (const control of document.querySelectorAll('a[href], button, select, input, textarea')) {
  if (control.type === 'hidden' || control.getClientRects().length === 0) continue;
  // A closed details element keeps boxes of its hidden content in WebKitGTK.
  const closed = control.closest('details:not([open])');
  if (closed && !closed.querySelector(':scope > summary')?.contains(control)) continue;
  const style = getComputedStyle(control);
  if (style.visibility === 'hidden' || style.pointerEvents === 'none' || Number(style.opacity) === 0) continue;
  // A box above it may still grow (an image, a feed's lines) or the window
  // still settle after a resize: as a person would, scroll to it again.
  let found = [];
  for (let attempt = 0; attempt < 4; attempt += 1) {
    if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 150));
    control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    // The cues follow a scroll on its event, a frame later.
    await frame();
    found = measure(control);
    if (found.length === 0) break;
  }
  faults.push(...found);
}
return faults;
