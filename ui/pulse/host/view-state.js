// The scene host's state and the page events that set it: whether the Pulse
// view is shown, mining runs, quiet hours hold, and which moment the solar
// data show.
import { own } from '../../shared/guards.js';
import { PULSE_MINING, PULSE_QUIET, PULSE_VISIBLE, SOLAR_DATA, listen } from '../../shared/events.js';

export function createViewState() {
  const view = {
    visible: window.cvPulseVisible !== false,
    quality: 'balanced',
    mining: false,
    blend: 0,
    physical: false,
    lastInteraction: performance.now(),
    pointerDown: false,
    quiet: false,
    solarLive: true,
    selectedTime: null,
  };
  listen(PULSE_VISIBLE, (e) => {
    view.visible = e.detail !== false;
  });
  listen(PULSE_MINING, (e) => {
    view.mining = e.detail === true;
  });
  listen(PULSE_QUIET, (e) => {
    view.quiet = e.detail === true || e.detail === 'on';
  });
  listen(SOLAR_DATA, (e) => {
    view.solarLive = own(e.detail, 'live') !== false;
    const selected = own(e.detail, 'selectedTime');
    view.selectedTime = typeof selected === 'number' ? selected : null;
  });
  // The moment the scene shows, in Unix seconds: now while live, else the chosen one.
  const selectedSeconds = () => (view.solarLive || view.selectedTime === null ? Date.now() / 1000 : view.selectedTime);
  return { view, selectedSeconds };
}
