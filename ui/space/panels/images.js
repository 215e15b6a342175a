// The observatory's "Observed Sun · NASA SDO" panel: the latest full-disk
// image of one channel through solar_image, never projected onto the scene.
import { own } from '../../shared/guards.js';
import { bridge, failureText } from '../../shared/bridge.js';
import { utc } from '../data/solar-data.js';
import { choice, element, subpanel } from '../../shared/dom.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, listen } from '../../shared/events.js';

const REFRESH_MS = 600000;
const CHANNELS = [
  ['hmi', 'HMI continuum · photosphere'],
  ['aia171', 'AIA 171 Å · extreme ultraviolet'],
  ['aia193', 'AIA 193 Å · extreme ultraviolet'],
  ['aia211', 'AIA 211 Å · extreme ultraviolet'],
  ['aia304', 'AIA 304 Å · extreme ultraviolet'],
];
const TEXT = {
  noBridge: 'Available in the signed-in Desktop application.',
  loading: 'Loading NASA observation…',
  invalid: 'Invalid image response',
  history: 'Latest solar images are disabled in History mode. No time-matched archived image is available.',
  hmi: 'OBSERVED · intensity continuum; not a colour photograph.',
  euv: 'OBSERVED · false-colour extreme-ultraviolet image; not visible light.',
};
const PREFIX = 'data:image/jpeg;base64,';

// The reply's image when it answers the channel asked for, else null.
export function acceptedImage(reply, channel) {
  const image = own(reply, 'image');
  return own(reply, 'channel') === channel && typeof image === 'string' && image.startsWith(PREFIX) ? image : null;
}

export function imageCaption(reply) {
  const modified = own(reply, 'fileModified');
  return `NASA SDO · Retrieved ${utc(own(reply, 'retrieved'))}. Acquisition timestamp is printed in the image and may use TAI. File modified: ${typeof modified === 'string' && modified ? modified : 'unknown'}. Not projected onto the 3D Sun: reliable image geometry and timing are required. Unknown far-side regions are not invented.`;
}

// Builds the panel into box; dispose() removes its window listeners and stops the refresh.
export function installSolarImages(box) {
  const section = subpanel(box, 'space-solar-images', 'Observed Sun · NASA SDO');
  const channel = choice('space-image-channel', CHANNELS, 'hmi', 'Instrument');
  const load = element('button', { id: 'space-image-load', type: 'button', text: 'Load latest NASA image' });
  const status = element('p', { id: 'space-image-status', className: 'space-panel-status', role: 'status' });
  const image = element('img', { id: 'space-image', alt: 'Original NASA SDO solar observation' });
  image.hidden = true;
  const caption = element('p', { id: 'space-image-caption', className: 'note' });
  section.append(channel, load, status, image, caption);

  let live = true;
  let busy = false;
  let generation = 0;
  const clear = () => {
    image.hidden = true;
    image.removeAttribute('src');
    caption.textContent = '';
  };

  async function start() {
    if (busy || !live) return;
    clear();
    generation += 1;
    const mine = generation;
    const asked = channel.value;
    const invoke = bridge();
    if (!invoke) {
      status.textContent = TEXT.noBridge;
      return;
    }
    busy = true;
    status.textContent = TEXT.loading;
    try {
      const reply = await invoke('solar_image', { channel: asked });
      if (mine !== generation) return;
      const src = acceptedImage(reply, asked);
      if (src === null) throw new Error(TEXT.invalid);
      image.src = src;
      image.hidden = false;
      status.textContent = asked === 'hmi' ? TEXT.hmi : TEXT.euv;
      caption.textContent = imageCaption(reply);
    } catch (err) {
      if (mine === generation) status.textContent = err instanceof Error ? err.message : failureText(err);
    } finally {
      busy = false;
    }
  }

  section.addEventListener('toggle', () => {
    if (section.open) start();
  });
  load.addEventListener('click', start);
  channel.addEventListener('change', () => {
    if (section.open) start();
  });
  const refresh = setInterval(() => {
    if (section.open && live && document.body.classList.contains('solar-mode') && !document.hidden && window.cvPulseVisible !== false) start();
  }, REFRESH_MS);

  const unlisten = [
    listen(SOLAR_DATA, (e) => {
      const nowLive = own(e.detail, 'live') !== false;
      if (nowLive === live) return;
      live = nowLive;
      load.disabled = !live;
      if (live) return;
      generation += 1;
      clear();
      status.textContent = TEXT.history;
    }),
    listen(PULSE_SESSION_CLEARED, () => {
      generation += 1;
      clear();
      status.textContent = '';
    }),
  ];
  return {
    dispose() {
      clearInterval(refresh);
      for (const remove of unlisten) remove();
    },
  };
}
