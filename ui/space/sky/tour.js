// The guided-tour panel: the tour choice in the observatory, the step panel
// over the page, and the camera's return when the tour is closed.
import { assetRecord, recordCredit } from '../data/asset-records.js';
import { CREDIT_ASSETS, EARTH_VIEWS, TOURS, offeredTours, stepText } from './tours.js';
import { PULSE_SESSION_CLEARED, SOLAR_CAMERA, SOLAR_VIEW, SPACE_PRESET, listen, send } from '../../shared/events.js';
import { element } from '../../shared/dom.js';

const SUBPANELS = Object.freeze({ events: 'space-explorer', comparison: 'space-model-comparison', observations: 'space-solar-archive' });
const STORMS = Object.freeze({ history2024: 'may2024', history1989: 'march1989' });


function cameraFocus() {
  try {
    const state = JSON.parse(document.getElementById('space')?.dataset.camera ?? '{}');
    return typeof state?.focus === 'string' && state.focus !== '' ? state.focus : 'earth';
  } catch {
    return 'earth';
  }
}

function openSubpanel(id) {
  const observatory = document.getElementById('space-observatory-panel');
  if (observatory && 'open' in observatory) observatory.open = true;
  const panel = document.getElementById(id);
  if (panel && 'open' in panel) panel.open = true;
}

function runAction(action) {
  if (Object.hasOwn(SUBPANELS, action)) openSubpanel(SUBPANELS[action]);
  else if (action === 'boundary') {
    const layer = document.querySelector('#space-observatory fieldset input[type="checkbox"]');
    if (layer && !layer.checked) {
      layer.checked = true;
      layer.dispatchEvent(new Event('change', { bubbles: true }));
    }
  } else if (Object.hasOwn(STORMS, action)) {
    const select = document.getElementById('space-storm');
    if (select) {
      select.value = STORMS[action];
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }
}

async function loadJson(url) {
  try {
    const reply = await fetch(url);
    return reply.ok ? await reply.json() : null;
  } catch {
    return null;
  }
}

// Builds the choice into box and the step panel into the body; dispose()
// removes both and the listeners.
export function installTour(box) {
  const label = element('label', { className: 'space-tour-choice', text: 'Scientific tour' });
  const select = element('select', { id: 'space-tour-choice' });
  select.setAttribute('aria-label', 'Scientific tour');
  const fill = (tours) => {
    const chosen = select.value;
    select.replaceChildren(
      ...tours.map((t) => {
        const option = element('option', { text: t.title });
        option.value = t.id;
        return option;
      }),
    );
    if (tours.some((t) => t.id === chosen)) select.value = chosen;
  };
  fill(offeredTours(null));
  const start = element('button', { id: 'space-tour-start', text: 'Start guided tour' });
  start.type = 'button';
  label.append(select);
  const row = element('div', { className: 'space-tour-row' });
  row.append(label, start);
  (box ?? document.querySelector('#space-observatory .space-subpanels'))?.append(row);

  const panel = element('section', { id: 'space-tour', className: 'space-tour' });
  panel.setAttribute('aria-label', 'Guided tour');
  panel.setAttribute('aria-live', 'polite');
  panel.hidden = true;
  const title = element('p', { className: 'space-tour-title' });
  const text = element('p', { className: 'space-tour-text' });
  const buttons = element('div', { className: 'space-tour-buttons' });
  const button = (id, caption) => {
    const b = element('button', { id, text: caption });
    b.type = 'button';
    buttons.append(b);
    return b;
  };
  const previous = button('tour-previous', 'Previous');
  const next = button('tour-next', 'Next');
  const stop = button('tour-stop', 'Close tour');
  panel.append(title, text, buttons);
  document.body.append(panel);

  const credits = new Map();
  const state = { steps: null, index: 0, focus: 'earth' };

  const render = () => {
    const [, stepTitle, stepBody] = state.steps[state.index];
    title.textContent = `${state.index + 1} / ${state.steps.length} · ${stepTitle}`;
    text.textContent = stepText(stepBody, credits);
    previous.disabled = state.index === 0;
    next.disabled = state.index === state.steps.length - 1;
  };

  const show = (index) => {
    state.index = index;
    const [target, , , action] = state.steps[index];
    render();
    send(EARTH_VIEWS.includes(target) ? SPACE_PRESET : SOLAR_CAMERA, target);
    if (action) runAction(action);
  };

  const hide = () => {
    panel.hidden = true;
    state.steps = null;
  };

  start.addEventListener('click', () => {
    const chosen = TOURS.find((t) => t.id === select.value);
    if (!chosen) return;
    state.focus = cameraFocus();
    state.steps = chosen.steps;
    panel.hidden = false;
    show(0);
  });
  previous.addEventListener('click', () => {
    if (state.steps && state.index > 0) show(state.index - 1);
  });
  next.addEventListener('click', () => {
    if (state.steps && state.index < state.steps.length - 1) show(state.index + 1);
  });
  const close = () => {
    if (panel.hidden) return;
    const focus = state.focus;
    hide();
    if (focus !== 'pan') send(SOLAR_CAMERA, focus);
  };
  stop.addEventListener('click', close);
  const onKey = (event) => {
    if (event.key === 'Escape') close();
  };
  document.addEventListener('keydown', onKey);
  const unlisten = [
    listen(PULSE_SESSION_CLEARED, hide),
    listen(SOLAR_VIEW, (event) => {
      if (typeof event.detail === 'number' && event.detail < 0.1) hide();
    }),
  ];

  // Sources of the shipped media, and whether the storm archive holds its storms.
  for (const [name, asset] of Object.entries(CREDIT_ASSETS)) {
    assetRecord(asset).then((record) => {
      const credit = recordCredit(record);
      if (credit === null) return;
      credits.set(name, credit);
      if (state.steps) render();
    });
  }
  loadJson('./assets/historic-storms-omni.json').then((archive) => fill(offeredTours(archive)));
  return {
    dispose() {
      document.removeEventListener('keydown', onKey);
      for (const remove of unlisten) remove();
      row.remove();
      panel.remove();
    },
  };
}
