// What the documentary shows beside the film: the side panel with a chapter's
// text and reference, an archived SDO image for temporal context, a dashed
// pointer to the body on screen, and optional quiet synthesised sound.
import { finite, own } from '../../shared/guards.js';
import { bridge } from '../../shared/bridge.js';
import { recent, utc } from '../data/solar-data.js';
import { checkbox, element } from '../../shared/dom.js';

const SVG = 'http://www.w3.org/2000/svg';
const CACHE_SIZE = 3;
const SLOT = 600;
const MAX_LAG = 3600;
const CHIME_GAP_MS = 45000;
const TILE = /^data:image\/png;base64,[A-Za-z0-9+/]+={0,2}$/;


const httpsLink = (value) => {
  if (typeof value !== 'string') return null;
  try {
    return new URL(value).protocol === 'https:' ? value : null;
  } catch {
    return null;
  }
};

// The reply's four tiles when it fits the request, else null.
function usableTiles(reply, time, channel) {
  if (own(reply, 'channel') !== channel) return null;
  const observed = own(reply, 'observed');
  if (!recent(observed, time, MAX_LAG, 0)) return null;
  const tiles = own(reply, 'tiles');
  if (!Array.isArray(tiles) || tiles.length !== 4 || !tiles.every((t) => typeof t === 'string' && TILE.test(t))) return null;
  return tiles;
}

export function createDocumentaryView() {
  const kind = element('p', { className: 'doc-kind' });
  const heading = element('h2', { className: 'doc-title' });
  const subheading = element('h3', { className: 'doc-subtitle' });
  const copy = element('p', { className: 'doc-copy' });
  const tiles = element('div', { className: 'doc-tiles' });
  const caption = element('figcaption', { className: 'doc-caption' });
  const figure = element('figure', { className: 'doc-figure' }, tiles, caption);
  const meta = element('span', { className: 'doc-meta' });
  // A plain top-level link: the desktop shell refuses page-opened windows and
  // hands an https navigation the user clicked to the default browser.
  const link = element('a', { className: 'doc-link', rel: 'noopener noreferrer', referrerpolicy: 'no-referrer', text: 'Scientific reference ↗' });
  const panel = element(
    'aside',
    { id: 'space-documentary', className: 'space-documentary', 'aria-live': 'polite', 'aria-label': 'Documentary' },
    kind,
    heading,
    subheading,
    copy,
    figure,
    element('footer', { className: 'doc-footer' }, meta, link),
  );
  panel.hidden = true;
  figure.hidden = true;

  const overlay = document.createElementNS(SVG, 'svg');
  overlay.setAttribute('id', 'space-documentary-pointer');
  overlay.setAttribute('class', 'space-documentary-pointer');
  overlay.setAttribute('aria-hidden', 'true');
  const line = document.createElementNS(SVG, 'line');
  line.setAttribute('class', 'doc-pointer-line');
  const dot = document.createElementNS(SVG, 'circle');
  dot.setAttribute('class', 'doc-pointer-dot');
  dot.setAttribute('r', '6');
  overlay.append(line, dot);
  overlay.style.display = 'none';
  document.body.append(overlay, panel);

  const cache = new Map();
  let loading = false;
  let generation = 0;

  function hidePointer() {
    overlay.style.display = 'none';
  }

  function showImage(reply, time, channel) {
    const usable = usableTiles(reply, time, channel);
    if (!usable) return;
    tiles.replaceChildren(...usable.map((src) => element('img', { src, alt: 'NASA SDO observation tile' })));
    const id = own(reply, 'imageId');
    caption.textContent =
      `NASA SDO / Helioviewer · ${channel.toUpperCase()} · ${utc(own(reply, 'observed'))} · ID ${finite(id) ? id : 'unavailable'}. ` +
      'False-colour EUV. Temporal context only; this image is not independently matched to the named eruption.';
    figure.hidden = false;
  }

  return {
    element: panel,
    show(chapter, options = {}) {
      generation += 1;
      const title = typeof options.title === 'string' && options.title !== '' ? options.title : String(own(chapter, 'title') ?? '');
      const chapterTitle = String(own(chapter, 'title') ?? '');
      const chapterKind = own(chapter, 'kind');
      kind.textContent = typeof chapterKind === 'string' && chapterKind !== '' ? chapterKind : 'SCIENTIFIC EXPLANATION';
      heading.textContent = title;
      subheading.textContent = chapterTitle;
      subheading.hidden = chapterTitle === '' || chapterTitle === title;
      copy.textContent = String(own(chapter, 'text') ?? '');
      const observed = options.observed;
      meta.textContent = finite(observed) ? `${typeof options.source === 'string' && options.source !== '' ? options.source : 'Observation'} · ${utc(observed)}` : '';
      meta.hidden = !finite(observed);
      const href = httpsLink(own(chapter, 'source'));
      if (href) link.setAttribute('href', href);
      else link.removeAttribute('href');
      link.hidden = !href;
      figure.hidden = true;
      tiles.replaceChildren();
      caption.textContent = '';
      const compact = Boolean(options.compact);
      panel.dataset.compact = String(compact);
      document.body.classList.toggle('documentary-presenting', !compact);
      panel.hidden = false;
    },
    hide() {
      panel.hidden = true;
      hidePointer();
      document.body.classList.remove('documentary-presenting');
    },
    // An archived image for temporal context; the command takes whole seconds.
    // Resolves once the image is shown or given up.
    observation(time, channel = 'aia304') {
      if (panel.hidden || loading || !finite(time) || typeof channel !== 'string') return Promise.resolve();
      const invoke = bridge();
      if (!invoke) return Promise.resolve();
      const whole = Math.floor(time);
      const key = `${channel}|${Math.floor(whole / SLOT)}`;
      if (cache.has(key)) {
        showImage(cache.get(key), whole, channel);
        return Promise.resolve();
      }
      const shown = generation;
      loading = true;
      return invoke('solar_observation', { channel, time: whole })
        .then((reply) => {
          cache.delete(key);
          cache.set(key, reply);
          while (cache.size > CACHE_SIZE) cache.delete(cache.keys().next().value);
          if (shown === generation && !panel.hidden) showImage(reply, whole, channel);
        })
        .catch(() => {
          // The illustration stays without an image.
        })
        .finally(() => {
          loading = false;
        });
    },
    anchor(point) {
      const x = own(point, 'x');
      const y = own(point, 'y');
      const z = own(point, 'z');
      if (panel.hidden || !finite(x) || !finite(y) || !finite(z) || Math.abs(x) > 1 || Math.abs(y) > 1 || z > 1) {
        hidePointer();
        return;
      }
      const box = panel.getBoundingClientRect();
      const sx = ((x + 1) / 2) * window.innerWidth;
      const sy = ((1 - y) / 2) * window.innerHeight;
      line.setAttribute('x1', String(box.right));
      line.setAttribute('y1', String(box.top + 40));
      line.setAttribute('x2', String(sx));
      line.setAttribute('y2', String(sy));
      dot.setAttribute('cx', String(sx));
      dot.setAttribute('cy', String(sy));
      overlay.style.display = '';
    },
    clear() {
      generation += 1;
      cache.clear();
      this.hide();
    },
  };
}

function range(id, label, value) {
  const input = element('input', { id, type: 'range', min: '0', max: '1', step: '0.01' });
  input.value = String(value);
  return { input, row: element('label', { className: 'space-row doc-setting' }, element('span', { text: label }), input) };
}
function check(id, label) {
  const [row, input] = checkbox(id, label, false);
  return { input, row };
}

// Quiet synthesised sound: an ambience tone and a chime per new presentation,
// made only after the user switched it on.
export function createDocumentaryAudio(parent) {
  const enabled = check('documentary-sound', 'Enable artistic sound');
  const volume = range('documentary-volume', 'Master volume', 0.25);
  const ambience = range('documentary-ambience', 'Ambience', 0.15);
  const chimes = range('documentary-notifications', 'Notifications', 0.3);
  const quiet = check('documentary-quiet', 'Quiet mode');
  const section = element('fieldset', { className: 'doc-settings', id: 'documentary-sound-settings' }, element('legend', { text: 'Documentary sound' }), enabled.row, volume.row, ambience.row, chimes.row, quiet.row);
  parent?.append(section);

  const sound = { context: null, master: null, ambience: null, tone: null, chime: null, running: false, lastChime: -Infinity };
  const level = (input) => {
    const v = Number(input.value);
    return Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0;
  };

  function apply() {
    const c = sound.context;
    if (!c || !sound.master) return;
    const now = c.currentTime;
    sound.master.gain.setTargetAtTime(sound.running && enabled.input.checked ? level(volume.input) : 0, now, 0.2);
    sound.ambience.gain.setTargetAtTime(quiet.input.checked ? 0 : 0.025 * level(ambience.input), now, 0.7);
  }

  function refuse() {
    enabled.input.checked = false;
  }

  function open() {
    try {
      if (!sound.context) {
        const context = new AudioContext();
        const master = context.createGain();
        master.gain.value = 0;
        master.connect(context.destination);
        const hum = context.createGain();
        hum.gain.value = 0;
        hum.connect(master);
        const tone = context.createOscillator();
        tone.type = 'sine';
        tone.frequency.value = 65.4;
        tone.connect(hum);
        tone.start();
        Object.assign(sound, { context, master, ambience: hum, tone });
      }
      if (sound.context.state === 'suspended') {
        Promise.resolve(sound.context.resume()).then(apply, refuse);
      }
    } catch {
      sound.context = null;
      refuse();
      return;
    }
    apply();
  }

  enabled.input.addEventListener('change', () => {
    if (enabled.input.checked) open();
    else apply();
  });
  for (const input of [volume.input, ambience.input, quiet.input]) input.addEventListener('input', apply);
  quiet.input.addEventListener('change', apply);

  function stopChime() {
    const chime = sound.chime;
    sound.chime = null;
    if (!chime) return;
    try {
      chime.stop();
    } catch {
      // already ended
    }
  }

  return {
    start() {
      sound.running = true;
      apply();
    },
    stop() {
      sound.running = false;
      stopChime();
      apply();
    },
    notify(priority) {
      const c = sound.context;
      if (!c || c.state !== 'running' || !enabled.input.checked || quiet.input.checked || !sound.running || sound.chime) return false;
      const now = performance.now();
      if (now - sound.lastChime < CHIME_GAP_MS) return false;
      sound.lastChime = now;
      const t = c.currentTime;
      const osc = c.createOscillator();
      const gain = c.createGain();
      osc.type = 'sine';
      osc.frequency.value = finite(priority) && priority >= 4 ? 330 : 220;
      gain.gain.setValueAtTime(0.0001, t);
      gain.gain.linearRampToValueAtTime(0.08 * level(chimes.input), t + 0.1);
      gain.gain.exponentialRampToValueAtTime(0.0001, t + 1.4);
      osc.connect(gain);
      gain.connect(sound.master);
      osc.onended = () => {
        if (sound.chime === osc) sound.chime = null;
        gain.disconnect();
      };
      osc.start(t);
      osc.stop(t + 1.5);
      sound.chime = osc;
      return true;
    },
  };
}
