// The observatory's "Sun observations · selected time": the archived SDO
// observation nearest before the clock, its four tiles, and the way onto the
// 3D Sun for an HMI image whose geometry can be projected.
import { finite, own } from '../../shared/guards.js';
import { bridge, failureText } from '../../shared/bridge.js';
import { recent, utc } from '../data/solar-data.js';
import { element, setControl, subpanel } from '../../shared/dom.js';
import { imageGeometry } from '../data/image-geometry.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, SOLAR_OBSERVATION, SPACE_PRESET, SPACE_TIME, listen, send } from '../../shared/events.js';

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
  if (!recent(observed, time, MAX_AGE, 0)) return null;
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

// box: the observatory's sub-panel container. dispose() removes the window
// listeners and stops the reload.
export function installSolarArchive(box) {
  if (!box) return { dispose() {} };
  const section = subpanel(box, 'space-solar-archive', 'Sun observations · selected time');
  const channel = element('select', { id: 'space-solar-archive-channel', className: 'solar-archive-channel', 'aria-label': 'Instrument' },
    ...CHANNELS.map(([value, text]) => element('option', { value, text })));
  const load = element('button', { type: 'button', className: 'solar-archive-load', text: 'Load observation for this time' });
  const status = element('p', { className: 'solar-archive-status', role: 'status', text: TEXT.start });
  const tiles = element('div', { className: 'solar-archive-tiles', hidden: true });
  const view = element('button', { type: 'button', className: 'solar-observation-view', hidden: true, text: 'View this HMI observation on the 3D Sun' });
  const caption = element('p', { className: 'solar-archive-caption' });
  section.append(channel, load, status, tiles, view, caption);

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
        tiles.append(element('img', { alt: `Solar observation tile ${i + 1}`, src: url }));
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
    setControl(document.getElementById('space-scale'), 'physical');
    setControl(document.getElementById('space-light-time'), 'geometric');
    send(SOLAR_OBSERVATION, reply);
    send(SPACE_TIME, own(reply, 'observed'));
    send(SPACE_PRESET, 'sun-observation');
    status.textContent = `OBSERVED projection · ${utc(own(reply, 'observed'))} · Approximate Earth-centred viewing geometry. Far side remains illustrative. Visible only at this snapshot time.`;
  });

  const unlisten = [
    listen(SOLAR_DATA, (e) => {
      const live = own(e.detail, 'live') !== false;
      const selected = own(e.detail, 'selectedTime');
      clock.live = live;
      clock.selected = finite(selected) ? selected : null;
      if (!askedAt || cleared) return;
      const switched = live !== askedAt.live;
      const moved = !live && (!finite(selected) || Math.abs(selected - askedAt.selected) > 1);
      if (switched || moved) clear(TEXT.clock);
    }),
    listen(PULSE_SESSION_CLEARED, () => {
      cleared = true;
      clear(TEXT.signIn);
      load.disabled = true;
    }),
  ];

  const reload = setInterval(() => {
    if (section.open && clock.live && document.body.classList.contains('solar-mode') && !document.hidden && window.cvPulseVisible !== false) request();
  }, RELOAD_MS);
  return {
    dispose() {
      clearInterval(reload);
      for (const remove of unlisten) remove();
    },
  };
}
