// The observatory's "Earth response" panel: the last modelled magnetopause
// as text, and a way to look at it.
import { finite, own } from '../../shared/guards.js';
import { utc } from '../data/solar-data.js';
import { element, setControl, switchOn, subpanel } from '../../shared/dom.js';
import { MAGNETOSPHERE_RESPONSE, PULSE_SESSION_CLEARED, SPACE_PRESET, listen, send } from '../../shared/events.js';

const WAITING = 'Waiting for coherent observations.';
const MODEL_NOTE =
  'Shue et al. (1998): boundary shape driven by measured Bz and proton dynamic pressure. Live input is measured at L1; no Earth arrival delay is inferred. Historical OMNI inputs are hourly averages. Smooth transitions are display easing, not a propagation calculation. The tail boundary is truncated at 150°. Field lines remain illustrative.';
const LIMITS =
  'Specific CME attribution: unavailable. Reconnection and CME interaction solution: unavailable. No collision, reconnection rate or auroral response is measured by this model. Optional CME contact filaments are a 3-minute illustrative cue at the forecast ETA; exposure follows these inputs, without attributing them to a particular CME.';

// The panel's sentence for one response of the magnetosphere model.
export function responseText(response) {
  if (response === null || response === undefined) return WAITING;
  const numbers = ['r0', 'pressure', 'bz', 'speed'].map((key) => own(response, key));
  if (own(response, 'valid') !== true || !numbers.every(finite)) {
    const reason = own(response, 'reason');
    return `Model unavailable · ${typeof reason === 'string' && reason ? reason : 'No authorized data.'}`;
  }
  const [r0, pressure, bz, speed] = numbers;
  const inputs = own(response, 'archive') ? 'OMNI hourly archive' : 'NOAA L1 inputs';
  return `MODELLED · Subsolar boundary: ${r0.toFixed(2)} Earth radii. DERIVED · Proton pressure: ${pressure.toFixed(2)} nPa. OBSERVED · Bz: ${bz.toFixed(2)} nT; wind: ${speed.toFixed(0)} km/s. ${inputs} · ${utc(own(response, 'time'))}.`;
}

// Builds the panel into box; dispose() removes its window listeners.
export function installResponsePanel(box) {
  const section = subpanel(box, 'space-response', 'Earth response · empirical model');
  const result = element('p', { className: 'space-panel-status', role: 'status', text: WAITING });
  const view = element('button', { type: 'button', text: 'View magnetopause' });
  section.append(result, view, element('p', { className: 'note', text: MODEL_NOTE }), element('p', { className: 'note', text: LIMITS }));
  let last = null;
  const show = () => {
    result.textContent = responseText(last);
  };
  const unlisten = [
    listen(MAGNETOSPHERE_RESPONSE, (e) => {
      last = e.detail ?? null;
      show();
    }),
    listen(PULSE_SESSION_CLEARED, () => {
      last = null;
      show();
    }),
  ];
  section.addEventListener('toggle', show);
  view.addEventListener('click', () => {
    setControl(document.getElementById('space-scale'), 'physical');
    switchOn(document.getElementById('space-layer-magnetopause'));
    send(SPACE_PRESET, 'magnetopause');
  });
  return { dispose: () => unlisten.forEach((remove) => remove()) };
}
