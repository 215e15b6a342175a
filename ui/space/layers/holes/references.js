// The reference images of the holes' section: three channels in turn, one
// load at a time, every REFERENCE_PERIOD_MS while the section is open.
import { own } from '../../../shared/guards.js';
import { failureText } from '../../../shared/bridge.js';
import { utc } from '../../data/solar-data.js';

export const REFERENCE_PERIOD_MS = 300000;
const NO_BRIDGE = 'Available in the signed-in Desktop application.';

// figures: [{ channel, name, image, caption }]; invoke: the bridge or null;
// mayLoad(): whether a load may start now; clock: setInterval and clearInterval.
export function createReferenceImages({ figures, invoke, mayLoad, clock = globalThis }) {
  let generation = 0;
  let loading = false;
  let timer = null;

  async function load() {
    if (!invoke) {
      for (const figure of figures) figure.caption.textContent = NO_BRIDGE;
      return;
    }
    if (loading || !mayLoad()) return;
    loading = true;
    const mine = ++generation;
    try {
      for (const figure of figures) {
        let reply;
        try {
          reply = await invoke('solar_image', { channel: figure.channel });
        } catch (err) {
          reply = { failure: failureText(err) };
        }
        if (mine !== generation) return;
        const image = own(reply, 'image');
        if (typeof image === 'string' && image.startsWith('data:image/jpeg;base64,')) {
          figure.image.src = image;
          figure.image.hidden = false;
          figure.caption.textContent = `${figure.name} · Latest file, retrieved ${utc(own(reply, 'retrieved'))}. Observation date is printed in image; may differ from HEK boundary date.`;
        } else {
          figure.caption.textContent = `${figure.name} · Update unavailable; previous image retained if available.`;
        }
      }
    } finally {
      if (mine === generation) loading = false;
    }
  }

  const stop = () => {
    if (timer !== null) clock.clearInterval(timer);
    timer = null;
  };

  return {
    load,
    stop,
    // The section opened (load now and then in turn) or closed (stop).
    follow(open) {
      stop();
      if (!open) return;
      load();
      timer = clock.setInterval(load, REFERENCE_PERIOD_MS);
    },
    // Drops what is shown and any load under way.
    clear() {
      generation += 1;
      loading = false;
      for (const figure of figures) {
        figure.image.removeAttribute('src');
        figure.image.hidden = true;
        figure.caption.textContent = '';
      }
    },
  };
}
