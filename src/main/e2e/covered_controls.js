// The body of an async function run in a page by the end-to-end test's probe:
// the shown controls that something else covers or that cross each other, as
// sentences, and how many controls were shown. What "shown" means is written
// in controls_e2e_test.py's docstring; in short: rendered, visible, of some
// size, its centre in the window and in the part of every box that clips it
// which shows that box's content. A shown control is covered when its centre
// or one of its corners is another's.
const CONTROLS = 'button, select, input:not([type="hidden"]), textarea';
// How far in from a scrolling box's right edge its overlay bar takes the pointer.
const BAR = 10;
const px = (value) => Number.parseFloat(value) || 0;
const alpha = (colour) => {
  const m = /rgba?\(([^)]*)\)/.exec(colour);
  if (!m) return colour === 'transparent' ? 0 : 1;
  const parts = m[1].split(/[\s,/]+/).filter(Boolean);
  return parts.length > 3 ? px(parts[3]) : 1;
};
// A band through which nothing behind it shows.
const opaque = (style) => style.backgroundImage === 'none' && alpha(style.backgroundColor) >= 0.99;
const nameOf = (e) => {
  const text = (e.tagName === 'SELECT' ? e.selectedOptions[0]?.text : e.textContent) || e.value || e.getAttribute('aria-label') || '';
  return `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''} "${text.trim().slice(0, 28)}"`;
};
const boxName = (e) => (e.id ? `#${e.id}` : `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}`);
const round = (r) => `${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.right - r.left)}x${Math.round(r.bottom - r.top)}`;
const meet = (a, b) => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
const some = (r) => r.right - r.left > 0.5 && r.bottom - r.top > 0.5;
const rect = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });

// clips(control), the boxes that clip a control, is cut-controls.js's own
// (controls_e2e_test.py puts it before this body).

// What stays put over a clipping box's content as it scrolls: its sticky
// descendants that are not controls (headings) and its own sticky cues
// (::before and ::after), each with its box and whether it is opaque.
const bandsOf = new Map();
const bands = (box) => {
  if (bandsOf.has(box)) return bandsOf.get(box);
  const found = [];
  for (const e of box.querySelectorAll('*')) {
    if (e.matches(CONTROLS) || getComputedStyle(e).position !== 'sticky' || e.getClientRects().length === 0) continue;
    found.push({ element: e, name: boxName(e), rect: rect(e.getBoundingClientRect()), opaque: opaque(getComputedStyle(e)) });
  }
  const q = box.getBoundingClientRect();
  const style = getComputedStyle(box);
  const inner = { left: q.left + box.clientLeft, top: q.top + box.clientTop };
  inner.right = inner.left + box.clientWidth;
  inner.bottom = inner.top + box.clientHeight;
  for (const which of ['::before', '::after']) {
    const cue = getComputedStyle(box, which);
    if (cue.content === 'none' || cue.content === 'normal' || cue.position !== 'sticky' || cue.display === 'none') continue;
    const height = px(cue.height);
    // Stuck to the edge its offset names; both engines stick inside the padding.
    const r = cue.top !== 'auto'
      ? { left: inner.left, right: inner.right, top: inner.top + px(style.paddingTop) + px(cue.top) }
      : { left: inner.left, right: inner.right, bottom: inner.bottom - px(style.paddingBottom) - px(cue.bottom) };
    if (r.top === undefined) r.top = r.bottom - height;
    else r.bottom = r.top + height;
    found.push({ element: null, name: `${boxName(box)}${which} "${cue.content.replace(/^"|"$/g, '')}"`, rect: r, opaque: opaque(cue) });
  }
  bandsOf.set(box, found);
  return found;
};

// An open modal dialog leaves the rest of the page inert: seen through its
// backdrop, not in use.
const modal = [...document.querySelectorAll('dialog[open]')].find((d) => d.matches(':modal')) ?? null;
const faults = [];
const shown = [];
for (const control of document.querySelectorAll(CONTROLS)) {
  if (control.getClientRects().length === 0 || (modal && !modal.contains(control))) continue;
  // A closed details element keeps boxes of its hidden content in some engines.
  const closed = control.closest('details:not([open])');
  if (closed && !closed.querySelector(':scope > summary')?.contains(control)) continue;
  const style = getComputedStyle(control);
  if (style.visibility !== 'visible') continue;
  let faded = false;
  for (let up = control; up; up = up.parentElement) if (Number(getComputedStyle(up).opacity) === 0) faded = true;
  if (faded) continue;
  const whole = rect(control.getBoundingClientRect());
  if (whole.right - whole.left < 2 || whole.bottom - whole.top < 2) continue;
  // The part of it a person can see: within the window and each clipping box,
  // less what opaque stuck bands (headings, cues) hide as it scrolls under them.
  let seen = meet(whole, { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
  const through = [];
  // Where a scrolling box's own bar takes the pointer (an overlay bar lies over its content's edge).
  const bars = [];
  for (const box of clips(control)) {
    const q = box.getBoundingClientRect();
    const left = q.left + box.clientLeft;
    const top = q.top + box.clientTop;
    seen = meet(seen, { left, top, right: left + box.clientWidth, bottom: top + box.clientHeight });
    if (box.scrollHeight > box.clientHeight + 1) bars.push({ left: left + box.clientWidth - BAR, right: left + box.clientWidth, top, bottom: top + box.clientHeight });
    for (const band of bands(box)) {
      if (band.element && band.element.contains(control)) continue;
      if (!some(meet(seen, band.rect))) continue;
      if (!band.opaque) {
        through.push(band);
        continue;
      }
      // An opaque band is the edge of what its box shows: the control has
      // scrolled under it on the band's side.
      if ((band.rect.top + band.rect.bottom) / 2 < (whole.top + whole.bottom) / 2) seen.top = Math.max(seen.top, band.rect.bottom);
      else seen.bottom = Math.min(seen.bottom, band.rect.top);
    }
  }
  const x = (whole.left + whole.right) / 2;
  const y = (whole.top + whole.bottom) / 2;
  if (!(x > seen.left && x < seen.right && y > seen.top && y < seen.bottom)) continue;
  const name = nameOf(control);
  shown.push({ control, name, seen });
  for (const band of through) faults.push(`${name} (${round(whole)}) is under ${band.name}, which it shows through (${round(meet(seen, band.rect))})`);
  const owns = (hx, hy) => {
    const hit = document.elementFromPoint(hx, hy);
    return hit && (control.contains(hit) || [...(control.labels ?? [])].some((label) => label.contains(hit)));
  };
  const coveredAt = (where, hx, hy) => {
    const stack = document.elementsFromPoint(hx, hy).slice(0, 3).map(boxName);
    faults.push(`${name} (${round(whole)}) is covered at its ${where} (${Math.round(hx)}, ${Math.round(hy)}) by ${stack.join(' over ') || 'nothing'}`);
  };
  if (!owns(x, y)) coveredAt('centre', x, y);
  else {
    // A control half under a panel still answers at its centre: its corners
    // (inside its rounded border, within the part a person sees) are its own too.
    // Covered there means under something else: WebKitGTK's hit test gives a
    // select's and a button's pixels near their right edges to the box they
    // lie in, which covers nothing.
    const k = Math.min(px(style.borderTopLeftRadius), (whole.right - whole.left) / 2, (whole.bottom - whole.top) / 2) * 0.3 + 1.5;
    const under = (cx, cy) => {
      const hit = document.elementFromPoint(cx, cy);
      return !owns(cx, cy) && !(hit && hit.contains(control));
    };
    const corners = [['top left corner', seen.left + k, seen.top + k], ['top right corner', seen.right - k, seen.top + k],
      ['bottom left corner', seen.left + k, seen.bottom - k], ['bottom right corner', seen.right - k, seen.bottom - k]];
    const tested = ([, cx, cy]) => cx > seen.left && cx < seen.right && cy > seen.top && cy < seen.bottom &&
      !bars.some((b) => cx >= b.left && cx <= b.right && cy >= b.top && cy <= b.bottom);
    // WebKitGTK's hit test misses a stuck control (a collapse button in the
    // scrolling column) near its top edge though it is drawn there: its centre stands for it.
    const first = style.position === 'sticky' ? null : corners.find((c) => tested(c) && under(c[1], c[2]));
    if (first) coveredAt(...first);
  }
}
for (let i = 0; i < shown.length; i += 1) {
  for (let j = i + 1; j < shown.length; j += 1) {
    const a = shown[i];
    const b = shown[j];
    if (a.control.contains(b.control) || b.control.contains(a.control)) continue;
    const common = meet(a.seen, b.seen);
    if (some(common)) faults.push(`${a.name} (${round(a.seen)}) and ${b.name} (${round(b.seen)}) cross over ${Math.round(common.right - common.left)}x${Math.round(common.bottom - common.top)} px`);
  }
}
return { shown: shown.length, faults };
