// Every button, link, choice and field of every page, read from chromium's computed
// styles: drawn by the page (no engine look), a one-line choice with its own
// arrow, no opacity, text at 4.5:1 against its own background (3:1 disabled),
// the option lists too, a box's edge and check at 3:1 at the shared size, and a focus ring at 3:1
// against what lies round the control.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, openSpaceView, unlockedCommands } from '../testing/pulse_harness.mjs';

const OFFLINE = {
  running: false, cooling: false, preparing: false, resuming: false, ready: false, jobNotifications: null,
  localStats: null, workerStats: null, poolHashrate: null, message: 'Sign in on the Corvane website to verify your payout wallet.',
  wallet: null, account: null, method: null, server: 'stratum+ssl://de.kawpow.herominers.com:1185', gpu: null, uptime: null, pool: 'HeroMiners',
};
const SIGNED_IN = { ...OFFLINE, ready: true, message: 'Ready to mine.', wallet: `0x00${'3a'.repeat(19)}`, account: 'acct-7f3e', method: 'passkey' };
const NOTIFICATIONS = {
  settings: { coronal_holes: true, cme: false, geomagnetic_storms: true, aurora: true, levels: [true, false, true, true, false], forecasts: false, storm_end: true, global_aurora: false, regions: ['NO', 'FI'] },
  history: [],
};

// The pages as a person meets them; each returns its harness once the page's
// controls are built.
const PAGES = [
  ['mining offline', (b) => openPage(b, '/index.html', { commands: { mining_state: () => OFFLINE } }), '#status:not(:empty)'],
  ['mining signed in', (b) => openPage(b, '/index.html', { commands: { mining_state: () => SIGNED_IN, hero_stats: () => ({ reject: 'later' }) } }), '#live-start:enabled'],
  ['notifications', (b) => openPage(b, '/pulse/notifications.html', { commands: { notifications_state: () => NOTIFICATIONS } }), '#regions option'],
  ['Pulse gate', (b) => openPage(b, '/pulse/index.html', { commands: { pulse_access: () => ({ reject: 'Sign in to Corvane.' }) } }), '#pulse-retry'],
  ['space view', (b) => openSpaceView(b, { commands: unlockedCommands() }), '#space-observatory'],
  // The website's stand-in when the service cannot be reached, shown as the
  // program shows it (no bridge, no policy of the local pages): its Try again is a link.
  ['offline', (b) => openPage(b, '/offline.html', { bridge: false, policy: null }), '#service-retry'],
];

// Runs in the page: one row per control with what the test reads of it.
function audit() {
  const rgba = (text) => {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
  };
  const channel = (c) => {
    const v = c / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  const luminance = (c) => 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The canvas takes the body's background, else the root's, else white.
  const canvas = [document.body, document.documentElement].map((e) => rgba(getComputedStyle(e).backgroundColor)).find((c) => c[3] > 0) ?? [255, 255, 255, 1];
  // The colours that can lie under an element's text: the background colours
  // and gradient stops of it and its ancestors (a choice's gradients are its
  // arrow), laid over each other; only the lightest and the darkest are kept,
  // where the contrast is worst.
  const backdrops = (element) => {
    const chain = [];
    for (let e = element; e; e = e.parentElement) chain.unshift(e);
    let under = [canvas];
    for (const e of chain) {
      const style = getComputedStyle(e);
      const colour = rgba(style.backgroundColor);
      if (colour && colour[3] > 0) under = under.map((u) => over(colour, u));
      const stops = (style.backgroundImage.match(/rgba?\([^)]+\)/g) ?? []).map(rgba);
      if (stops.length && e.tagName !== 'SELECT') under = under.flatMap((u) => stops.map((s) => over(s, u)));
      under.sort((a, b) => luminance(a) - luminance(b));
      under = [under[0], under.at(-1)];
    }
    return under;
  };
  const worst = (ink, under) => Math.min(...under.map((u) => ratio(over(ink, u), u)));
  const name = (e) => `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''}${e.className && typeof e.className === 'string' ? `.${e.className.trim().split(/\s+/).join('.')}` : ''}${e.type && e.tagName === 'INPUT' ? `[${e.type}]` : ''} "${(e.textContent || e.value || e.getAttribute('aria-label') || '').trim().slice(0, 30)}"`;
  // The text of a control: its own and that of each element inside it with a
  // text of its own, each through the opacity between it and the control.
  const textContrast = (control) => {
    if (control.tagName === 'SELECT') return worst(rgba(getComputedStyle(control).color), backdrops(control));
    if (control.tagName === 'INPUT') {
      if (control.type === 'checkbox' || control.type === 'range') return null;
      const ink = worst(rgba(getComputedStyle(control).color), backdrops(control));
      const hint = control.placeholder ? worst(rgba(getComputedStyle(control, '::placeholder').color), backdrops(control)) : Infinity;
      return Math.min(ink, hint);
    }
    let least = Infinity;
    for (const e of [control, ...control.querySelectorAll('*')]) {
      if (![...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim())) continue;
      let alpha = 1;
      for (let up = e; up && up !== control.parentElement; up = up.parentElement) alpha *= Number(getComputedStyle(up).opacity);
      const ink = rgba(getComputedStyle(e).color);
      least = Math.min(least, worst([...ink.slice(0, 3), ink[3] * alpha], backdrops(e)));
    }
    return least === Infinity ? null : least;
  };
  // A box's edge against what lies round it, and against its face while
  // empty; its check against the filled face; both ways of the box.
  const boxContrast = (box) => {
    const was = box.checked;
    let least = Infinity;
    for (const checked of [false, true]) {
      box.checked = checked;
      const style = getComputedStyle(box);
      const face = backdrops(box);
      const around = backdrops(box.parentElement);
      const edge = rgba(style.borderTopColor);
      least = Math.min(least, worst(edge, around));
      if (!checked) least = Math.min(least, worst(edge, face));
      else least = Math.min(least, worst(rgba(getComputedStyle(box, '::before').borderBottomColor), face));
    }
    box.checked = was;
    return least;
  };
  const optionContrast = (select) => Math.min(...[...select.options].map((o) => worst(rgba(getComputedStyle(o).color), backdrops(o))));
  const read = (control) => {
    const style = getComputedStyle(control);
    const oneLine = control.tagName === 'SELECT' && !control.multiple && !control.hasAttribute('size');
    return {
      appearance: style.appearance,
      opacity: Number(style.opacity),
      inkAlpha: rgba(style.color)[3],
      text: textContrast(control),
      box: control.type === 'checkbox' ? boxContrast(control) : null,
      boxSize: control.type === 'checkbox' ? `${style.width} ${style.height}` : null,
      options: control.tagName === 'SELECT' ? optionContrast(control) : null,
      arrow: oneLine ? /gradient/.test(style.backgroundImage) : null,
    };
  };
  const controls = [...document.querySelectorAll('a[href], button, select, input')];
  const rows = controls.map((control) => ({ name: name(control), shown: control.getClientRects().length > 0, enabled: read(control) }));
  controls.forEach((control, i) => {
    const was = control.disabled;
    control.disabled = true;
    rows[i].disabled = read(control);
    control.disabled = was;
  });
  // Each shown, enabled control's outline while it has the focus (the test
  // pressed a key first, so the focus shows as from the keyboard).
  const rings = [];
  for (const control of controls) {
    if (control.disabled || control.getClientRects().length === 0) continue;
    control.focus({ preventScroll: true });
    if (document.activeElement !== control) continue;
    const style = getComputedStyle(control);
    rings.push({
      name: name(control),
      visible: control.matches(':focus-visible'),
      ring: `${style.outlineStyle} ${style.outlineWidth}`,
      contrast: worst(rgba(style.outlineColor), backdrops(control.parentElement)),
    });
    control.blur();
  }
  return { rows, rings };
}

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

for (const [page, open, ready] of PAGES) {
  test(`${page}: every control is drawn by the page and its text stays readable, enabled and disabled`, async () => {
    const h = await open(browser);
    try {
      await h.page.waitForSelector(ready, { state: 'attached', timeout: 90000 });
      if (page === 'space view') await h.page.click('#space-observatory-panel > summary');
      await h.page.keyboard.press('Shift');
      const { rows, rings } = await h.page.evaluate(audit);
      assert.ok(rows.length > 0, 'the page has controls');
      const faults = [];
      for (const row of rows) {
        for (const state of ['enabled', 'disabled']) {
          const r = row[state];
          const least = state === 'enabled' ? 4.5 : 3;
          if (r.appearance !== 'none') faults.push(`${row.name} ${state}: appearance ${r.appearance}`);
          if (r.opacity !== 1 || r.inkAlpha !== 1) faults.push(`${row.name} ${state}: opacity ${r.opacity}, text alpha ${r.inkAlpha}`);
          if (r.text !== null && !(r.text >= least)) faults.push(`${row.name} ${state}: text ${r.text.toFixed(2)}:1`);
          if (r.options !== null && !(r.options >= least)) faults.push(`${row.name} ${state}: options ${r.options.toFixed(2)}:1`);
          if (r.box !== null && !(r.box >= 3)) faults.push(`${row.name} ${state}: box ${r.box.toFixed(2)}:1`);
          // The shared sheet's size: a page of its own size drifts from the others.
          if (r.boxSize !== null && r.boxSize !== '16px 16px') faults.push(`${row.name} ${state}: box ${r.boxSize}`);
          if (r.arrow === false) faults.push(`${row.name} ${state}: no arrow of its own`);
        }
      }
      assert.deepEqual(faults, [], `${faults.length} faults among ${rows.length} controls`);

      assert.ok(rings.length > 0, 'some control takes the focus');
      const unringed = rings
        .filter((r) => !r.visible || !/^solid (2|3)px$/.test(r.ring) || !(r.contrast >= 3))
        .map((r) => `${r.name}: ${r.visible ? `${r.ring}, ${r.contrast.toFixed(2)}:1` : 'no :focus-visible'}`);
      assert.deepEqual(unringed, [], 'every focused control shows its ring');
    } finally {
      await h.close();
    }
  });
}
