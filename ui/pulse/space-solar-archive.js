// The observatory's "Sun observations · selected time": the archived SDO
// observation nearest before the clock, its four tiles, and the way onto the
// 3D Sun for an HMI image whose geometry can be projected.
import { bridge, failureText } from './bridge.js';
import { finite, own, utc } from './solar-data.js';
import { imageGeometry } from './solar-image-geometry.js';

const RELOAD_MS = 600000;
const MAX_AGE = 21600;
const DELAYED_MINUTES = 60;
const TILE_PREFIX = 'data:image/png;base64,';
const CHANNELS = [
  ['hmi', 'HMI continuum · photosphere'],
  ['aia171', 'AIA 171 Å · EUV'],
  ['aia193', 'AIA 193 Å · EUV'],
  ['aia304', 'AIA 304 Å · EUV'],
];
const TEXT = Object.freeze({
  start: 'Select a time, then load its observation.',
  loading: 'Loading the nearest earlier observation…',
  invalid: 'Invalid observation response',
  noBridge: 'Available in the signed-in Desktop application.',
  channel: 'Load an observation for the selected instrument.',
  clock: 'Clock changed. Load an observation for this time.',
  signIn: 'Sign in to view observations.',
});

// The reply when it answers the request (channel, time), else null.
export function acceptObservation(reply, channel, time) {
  if (own(reply, 'channel') !== channel) return null;
  const observed = own(reply, 'observed');
  if (!finite(observed) || observed > time || time - observed > MAX_AGE) return null;
  const tiles = own(reply, 'tiles');
  if (!Array.isArray(tiles) || tiles.length !== 4 || !tiles.every((t) => typeof t === 'string' && t.startsWith(TILE_PREFIX))) return null;
  return reply;
}

// The status and caption of an accepted reply for the requested time.
export function observationTexts(reply, time) {
  const observed = own(reply, 'observed');
  const delay = Math.round((time - observed) / 60);
  const hmi = own(reply, 'channel') === 'hmi';
  return {
    status: `OBSERVED · ${utc(observed)}${delay > DELAYED_MINUTES ? ' · Delayed observation' : ''}`,
    caption:
      `NASA SDO via NASA/ESA Helioviewer · ${delay} minutes before the selected clock. ` +
      (hmi ? 'Intensity continuum, not a colour photograph. ' : 'False-colour extreme ultraviolet, not visible light. ') +
      `Solar north is up. Visible disk only; no far-side reconstruction. Image ID ${own(reply, 'imageId')}. Retrieved ${utc(own(reply, 'retrieved'))}.`,
  };
}

function make(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function setControl(id, value) {
  const control = document.getElementById(id);
  if (!control || control.value === value) return;
  control.value = value;
  control.dispatchEvent(new Event('change', { bubbles: true }));
}

const send = (type, detail) => window.dispatchEvent(new CustomEvent(type, { detail }));

// box: the observatory's sub-panel container.
export function installSolarArchive(box) {
  if (!box) return;
  const section = make('details', 'space-subpanel');
  section.id = 'space-solar-archive';
  section.append(make('summary', '', 'Sun observations · selected time'));
  const channel = make('select', 'solar-archive-channel');
  channel.id = 'space-solar-archive-channel';
  channel.setAttribute('aria-label', 'Instrument');
  for (const [value, label] of CHANNELS) {
    const option = make('option', '', label);
    option.value = value;
    channel.append(option);
  }
  const load = make('button', 'solar-archive-load', 'Load observation for this time');
  load.type = 'button';
  const status = make('p', 'solar-archive-status', TEXT.start);
  status.setAttribute('role', 'status');
  const tiles = make('div', 'solar-archive-tiles');
  tiles.hidden = true;
  const view = make('button', 'solar-observation-view', 'View this HMI observation on the 3D Sun');
  view.type = 'button';
  view.hidden = true;
  const caption = make('p', 'solar-archive-caption');
  section.append(channel, load, status, tiles, view, caption);
  box?.append(section);

  const clock = { live: true, selected: null };
  let running = false;
  let generation = 0;
  let cleared = false;
  let result = null;
  // The clock the shown (or loading) observation was asked for.
  let askedAt = null;

  function clear(text) {
    generation += 1;
    result = null;
    askedAt = null;
    tiles.replaceChildren();
    tiles.hidden = true;
    view.hidden = true;
    caption.textContent = '';
    if (text !== undefined) status.textContent = text;
  }

  async function request() {
    if (running || cleared) return;
    const invoke = bridge();
    if (!invoke) {
      status.textContent = TEXT.noBridge;
      return;
    }
    const source = clock.live || !finite(clock.selected) ? Date.now() / 1000 : clock.selected;
    const time = Math.floor(source);
    const wanted = channel.value;
    clear(TEXT.loading);
    askedAt = { live: clock.live, selected: time };
    const ticket = generation;
    running = true;
    try {
      const reply = await invoke('solar_observation', { channel: wanted, time });
      if (ticket !== generation) return;
      if (!acceptObservation(reply, wanted, time)) {
        status.textContent = TEXT.invalid;
        return;
      }
      result = reply;
      reply.tiles.forEach((url, i) => {
        const image = make('img');
        image.alt = `Solar observation tile ${i + 1}`;
        image.src = url;
        tiles.append(image);
      });
      tiles.hidden = false;
      view.hidden = !(wanted === 'hmi' && imageGeometry(own(reply, 'metadata')) !== null);
      const texts = observationTexts(reply, time);
      status.textContent = texts.status;
      caption.textContent = texts.caption;
    } catch (err) {
      if (ticket === generation) status.textContent = failureText(err);
    } finally {
      running = false;
    }
  }

  load.addEventListener('click', () => request());
  channel.addEventListener('change', () => {
    if (!cleared) clear(TEXT.channel);
  });
  view.addEventListener('click', () => {
    if (!result || cleared) return;
    const reply = result;
    setControl('space-scale', 'physical');
    setControl('space-light-time', 'geometric');
    send('cv-solar-observation', reply);
    send('cv-space-time', own(reply, 'observed'));
    send('cv-space-preset', 'sun-observation');
    status.textContent = `OBSERVED projection · ${utc(own(reply, 'observed'))} · Approximate Earth-centred viewing geometry. Far side remains illustrative. Visible only at this snapshot time.`;
  });

  window.addEventListener('cv-solar-data', (e) => {
    const live = own(e.detail, 'live') !== false;
    const selected = own(e.detail, 'selectedTime');
    clock.live = live;
    clock.selected = finite(selected) ? selected : null;
    if (!askedAt || cleared) return;
    const switched = live !== askedAt.live;
    const moved = !live && (!finite(selected) || Math.abs(selected - askedAt.selected) > 1);
    if (switched || moved) clear(TEXT.clock);
  });
  window.addEventListener('cv-pulse-session-cleared', () => {
    cleared = true;
    clear(TEXT.signIn);
    load.disabled = true;
  });

  setInterval(() => {
    if (section.open && clock.live && document.body.classList.contains('solar-mode') && !document.hidden && window.cvPulseVisible !== false) request();
  }, RELOAD_MS);
}
