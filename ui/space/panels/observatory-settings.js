// The observatory's settings: scale, travel target, light time and observer,
// Earth views, country names, the scene layers, the sky overlays and the star
// search. Each choice leaves as an event on window; the rows own the notes they
// write and the body's data-space-scale, data-apparent and data-observer.
import { bodies, extraBodies } from '../data/science.js';
import { checkbox, choice, element } from '../../shared/dom.js';
import { SOLAR_CAMERA, SPACE_BOUNDARIES, SPACE_CINEMATIC, SPACE_CINEMATIC_STATE, SPACE_LAYERS, SPACE_MILKY_WAY, SPACE_OBSERVER, SPACE_PRESET, SPACE_SCALE, SPACE_STAR_SEARCH, listen, send } from '../../shared/events.js';

const LAYERS = [
  ['magnetopause', 'Magnetopause · Shue model', false],
  ['wind', 'Solar wind illustration', true],
  ['field', 'Magnetic field illustration', true],
  ['north', 'Northern aurora', true],
  ['south', 'Southern aurora', true],
  ['cme', 'CME clouds + eruption illustration', true],
];
const OBSERVERS = ['earth', 'moon', 'mars', 'jupiter', 'saturn'];

const TEXT = {
  heading: {
    physical: 'Physical proportions · modelled ephemeris · observations and forecasts labelled separately',
    educational: 'Educational scale · illustrative scene · distances and Sun size compressed',
  },
  scaleNote: {
    physical:
      'MODELLED · true mean radii and distances · heliocentric J2000 ephemeris. Planet surfaces and Saturn rings are illustrative. Optional CME shells follow the latest catalog analysis with constant launch-speed propagation; not WSA-Enlil trajectories. Wind particles and magnetic field lines are illustrative near-Earth overlays, driven by available near-Earth observations; not a measured 3D field. CME shells are hidden in Apparent mode.',
    educational: 'ILLUSTRATIVE · compressed Sun–Earth–Moon geometry. Not a physical scale.',
  },
  geometric: 'Geometric positions. No light-time correction.',
  apparent: (observer) => `Light time and aberration corrected for ${observer} centre. Not a surface observer; no refraction. Camera travel does not change the chosen observer.`,
  starNote: 'Bright Hipparcos catalogue only; magnitude below 6. Sky directions, not distances.',
  boundaries: 'CDS VI/49 · B1875 boundaries transformed to J2000; sky directions, not physical structures.',
  milkyWay: 'Milky Way map drawn by the build from a catalogue of its outlines, ICRF/J2000. Static sky directions; display brightness reduced, not photometric or LIVE.',
};

const bodyName = new Map([...bodies, ...extraBodies].map((b) => [b.id, b.name]));
const row = (label, control) => element('label', { className: 'space-row' }, element('span', { text: label }), control);

// The scale choice, its note and the dashboard heading's line.
function scaleRows() {
  const scale = choice('space-scale', [['physical', 'Physical proportions'], ['educational', 'Educational · compressed distances']], 'educational', 'Scale');
  const note = element('p', { id: 'space-scale-note', className: 'note' });
  const show = () => {
    const value = scale.value === 'physical' ? 'physical' : 'educational';
    document.body.dataset.spaceScale = value;
    const heading = document.querySelector('.solar-heading p');
    if (heading) heading.textContent = TEXT.heading[value];
    note.textContent = TEXT.scaleNote[value];
  };
  scale.addEventListener('change', () => {
    show();
    send(SPACE_SCALE, scale.value);
  });
  show();
  return { scale, note };
}

// Travel target, light time and observer, with the note on positions.
function positionRows() {
  const body = choice('space-body', [...bodies, ...extraBodies].map((b) => [b.id, b.name]), 'earth', 'Travel to');
  body.addEventListener('change', () => send(SOLAR_CAMERA, body.value));
  const lightTime = choice('space-light-time', [['geometric', 'Geometric · same instant'], ['apparent', 'Apparent · light time + aberration']], 'geometric', 'Positions');
  const observer = choice('space-observer', OBSERVERS.map((id) => [id, bodyName.get(id) ?? id]), 'earth', 'Observer centre');
  const note = element('p', { id: 'space-light-note', className: 'note' });
  const show = () => {
    const apparent = lightTime.value === 'apparent';
    document.body.dataset.apparent = String(apparent);
    document.body.dataset.observer = observer.value;
    note.textContent = apparent ? TEXT.apparent(observer.value) : TEXT.geometric;
    return { apparent, observer: observer.value };
  };
  lightTime.addEventListener('change', () => send(SPACE_OBSERVER, show()));
  observer.addEventListener('change', () => {
    send(SPACE_OBSERVER, show());
    send(SOLAR_CAMERA, observer.value);
  });
  show();
  return { rows: [row('Travel to', body), row('Positions', lightTime), row('Observer centre', observer)], note };
}

// Earth views, the slow orbit and the country names, which share the page's own box.
function viewRows(unlisten) {
  const preset = choice(
    'space-preset',
    [['', 'Choose a view'], ['north', 'Northern aurora'], ['south', 'Southern aurora'], ['night', 'Night side'], ['magnetopause', 'Magnetopause'], ['tail', 'Magnetotail direction']],
    '',
    'Earth view',
  );
  preset.addEventListener('change', () => {
    if (preset.value) send(SPACE_PRESET, preset.value);
  });
  const [cinematicRow, cinematic] = checkbox('space-cinematic', 'Slow camera orbit', false);
  cinematic.disabled = Boolean(window.matchMedia?.('(prefers-reduced-motion: reduce)').matches);
  cinematic.addEventListener('change', () => send(SPACE_CINEMATIC, cinematic.checked));
  unlisten.push(
    listen(SPACE_CINEMATIC_STATE, (e) => {
      cinematic.checked = e.detail === true;
    }),
  );
  const names = document.getElementById('names');
  const [geographyRow, geography] = checkbox('space-geography', 'Country names & capitals', Boolean(names?.checked));
  geography.addEventListener('change', () => {
    if (!names || names.checked === geography.checked) return;
    names.checked = geography.checked;
    names.dispatchEvent(new Event('change', { bubbles: true }));
  });
  if (names) {
    const mirror = () => {
      geography.checked = names.checked;
    };
    names.addEventListener('change', mirror);
    unlisten.push(() => names.removeEventListener('change', mirror));
  }
  return [row('Earth view', preset), cinematicRow, geographyRow];
}

// The scene layers; `layers` holds what is switched on and is sent whole.
function layerRows(layers) {
  const set = element('fieldset', { className: 'space-layers' }, element('legend', { text: 'Independent layers' }));
  for (const [key, label] of LAYERS) {
    const [layerRow, layerBox] = checkbox(`space-layer-${key}`, label, layers[key]);
    layerBox.addEventListener('change', () => {
      layers[key] = layerBox.checked;
      send(SPACE_LAYERS, { ...layers });
    });
    set.append(layerRow);
  }
  return set;
}

function skyRows() {
  const [boundariesRow, boundaries] = checkbox('space-boundaries', 'IAU constellation boundaries', false);
  boundaries.addEventListener('change', () => send(SPACE_BOUNDARIES, boundaries.checked));
  const [milkyWayRow, milkyWay] = checkbox('space-milkyway', 'Milky Way catalogue map', true);
  milkyWay.addEventListener('change', () => send(SPACE_MILKY_WAY, milkyWay.checked));
  const rows = [boundariesRow, element('p', { className: 'note', text: TEXT.boundaries }), milkyWayRow, element('p', { id: 'space-milkyway-note', className: 'note', text: TEXT.milkyWay })];
  return { rows, milkyWay };
}

function starSearch() {
  const input = element('input', { id: 'space-star-input', type: 'search', maxlength: 10, placeholder: 'HIP 32349', 'aria-label': 'Star', autocomplete: 'off' });
  const form = element(
    'form',
    { id: 'space-star-search', className: 'space-star-search' },
    input,
    element('button', { type: 'submit', text: 'Find star' }),
    element('p', { className: 'note', text: TEXT.starNote }),
  );
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    send(SPACE_STAR_SEARCH, input.value);
  });
  return form;
}

// Builds the rows (`element`), the two notes and the star search for the box to
// place, and returns the scale choice, the Milky Way box, the layers switched on
// and dispose(), which removes the listeners it set outside its own elements
// and the body's data it wrote.
export function buildSettings() {
  const unlisten = [];
  const layers = Object.fromEntries(LAYERS.map(([key, , on]) => [key, on]));
  const { scale, note: scaleNote } = scaleRows();
  const positions = positionRows();
  const sky = skyRows();
  const settings = element(
    'div',
    { id: 'space-settings', className: 'space-settings' },
    row('Scale', scale),
    ...positions.rows,
    ...viewRows(unlisten),
    layerRows(layers),
    ...sky.rows,
  );
  return {
    element: settings,
    lightNote: positions.note,
    scaleNote,
    starSearch: starSearch(),
    scale,
    milkyWay: sky.milkyWay,
    layers,
    dispose() {
      for (const remove of unlisten.splice(0)) remove();
      for (const key of ['spaceScale', 'apparent', 'observer']) delete document.body.dataset[key];
    },
  };
}
