// The observatory box of the space view: the scene's settings, notes, status
// line, data provenance and the sub-panels. It holds no scene objects; every
// choice leaves as an event on window for the scene modules to act on.
import { bodies, extraBodies } from '../data/science.js';
import { checkbox, choice, element, switchOn } from '../../shared/dom.js';
import { provenanceList, snapshotTime } from './provenance.js';
import { STORED, readStored, writeStored } from '../../shared/stored-settings.js';
import { installExplorer } from './explorer.js';
import { installOverflowCues } from './overflow-cue.js';
import { installSolarImages } from './images.js';
import { installModelComparison } from './model-comparison.js';
import { installResponsePanel } from './response.js';
import { installSolarArchive } from './solar-archive.js';
import { installTour } from '../sky/tour.js';
import { PULSE_SESSION_CLEARED, SOLAR_CAMERA, SOLAR_DATA, SOLAR_VIEW, SPACE_BACK, SPACE_BOUNDARIES, SPACE_CINEMATIC, SPACE_CINEMATIC_STATE, SPACE_LAYERS, SPACE_MILKY_WAY, SPACE_OBSERVER, SPACE_PRESET, SPACE_SCALE, SPACE_STAR_SEARCH, VIEW_CME, listen, send } from '../../shared/events.js';

const SHOW_BLEND = 0.1;
const PROVENANCE_PERIOD_MS = 1000;
const DASHBOARD_PANELS = ['.solar-left', '.solar-right', '.solar-bottom', '.solar-timeline'];
// The headings that stay in view while their panel scrolls (the sheets make them sticky).
const STICKY_HEADINGS = '.space-observatory-panel > summary, .solar-left > .solar-heading, .solar-right > details > summary, .solar-journey > h3, .solar-timeline-head';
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
  cmeApparent: 'Select Geometric positions to view CME illustrations.',
  starNote: 'Bright Hipparcos catalogue only; magnitude below 6. Sky directions, not distances.',
  boundaries: 'CDS VI/49 · B1875 boundaries transformed to J2000; sky directions, not physical structures.',
  milkyWay: 'NASA SVS / ESA Gaia DR2 · 2020 catalogue rendering, ICRF/J2000. Bright stars omitted from the map. Static sky directions; display brightness reduced, not photometric or LIVE.',
  hide: 'Hide panels · H',
  show: 'Show panels · H',
};

const bodyName = new Map([...bodies, ...extraBodies].map((b) => [b.id, b.name]));
const row = (label, control) => element('label', { className: 'space-row' }, element('span', { text: label }), control);
const typing = (target) => target instanceof Element && (target.matches('input, select, textarea') || target.isContentEditable);

// The show/hide choice for all panels and a collapse button per dashboard panel.
function installPanelVisibility() {
  const toggle = element('button', { id: 'space-panels-toggle', className: 'space-panels-toggle', type: 'button' });
  toggle.hidden = true;
  document.body.append(toggle);
  const show = (hidden) => {
    document.body.classList.toggle('space-panels-hidden', hidden);
    toggle.textContent = hidden ? TEXT.show : TEXT.hide;
    toggle.setAttribute('aria-pressed', String(hidden));
  };
  show(readStored(STORED.spacePanels) === 'hidden');
  const flip = () => {
    const hidden = !document.body.classList.contains('space-panels-hidden');
    show(hidden);
    writeStored(STORED.spacePanels, hidden ? 'hidden' : 'shown');
  };
  toggle.addEventListener('click', flip);
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || (e.key !== 'h' && e.key !== 'H') || typing(e.target)) return;
    flip();
  });

  // The dashboard builds its panels itself; they get their buttons once they exist.
  const fitted = new WeakSet();
  const fitCollapse = () => {
    for (const selector of DASHBOARD_PANELS) {
      const panel = document.querySelector(selector);
      if (!panel || fitted.has(panel)) continue;
      fitted.add(panel);
      const key = `${STORED.panelPrefix}${selector}`;
      const button = element('button', { className: 'space-collapse', type: 'button', 'aria-label': 'Collapse panel' });
      const collapse = (collapsed) => {
        panel.classList.toggle('space-collapsed', collapsed);
        button.textContent = collapsed ? '+' : '−';
        button.setAttribute('aria-expanded', String(!collapsed));
      };
      collapse(readStored(key) === 'true');
      button.addEventListener('click', () => {
        const collapsed = !panel.classList.contains('space-collapsed');
        collapse(collapsed);
        writeStored(key, String(collapsed));
      });
      panel.prepend(button);
    }
  };
  fitCollapse();
  return { toggle, fitCollapse };
}

// The provenance list, rebuilt at most once a second; a snapshot that arrives
// sooner is shown when the second is over, so the list never lags behind.
function installProvenance(list) {
  let latest = null;
  let last = -Infinity;
  let timer = null;
  const rebuild = () => {
    timer = null;
    last = performance.now();
    const paragraphs = latest ? provenanceList(latest, snapshotTime(latest)) : [];
    list.replaceChildren(...paragraphs.map((lines) => element('p', { className: 'space-provenance-item' }, ...lines.map((line) => element('span', { text: line })))));
  };
  return {
    update(snapshot) {
      latest = snapshot;
      if (timer !== null) return;
      const wait = last + PROVENANCE_PERIOD_MS - performance.now();
      if (wait <= 0) rebuild();
      else timer = setTimeout(rebuild, wait);
    },
    clear() {
      latest = null;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      list.replaceChildren();
    },
  };
}

export function installSpaceControls() {
  const layers = Object.fromEntries(LAYERS.map(([key, , on]) => [key, on]));
  const $ = (id) => document.getElementById(id);
  const status = element('p', { id: 'space-load-status', className: 'space-status', role: 'status' });
  const say = (text) => {
    status.textContent = text;
  };

  // Scale.
  const scale = choice('space-scale', [['physical', 'Physical proportions'], ['educational', 'Educational · compressed distances']], 'educational', 'Scale');
  const scaleNote = element('p', { id: 'space-scale-note', className: 'note' });
  const showScale = () => {
    const value = scale.value === 'physical' ? 'physical' : 'educational';
    document.body.dataset.spaceScale = value;
    const heading = document.querySelector('.solar-heading p');
    if (heading) heading.textContent = TEXT.heading[value];
    scaleNote.textContent = TEXT.scaleNote[value];
  };
  scale.addEventListener('change', () => {
    showScale();
    send(SPACE_SCALE, scale.value);
  });

  // Travel target, light time and observer.
  const body = choice('space-body', [...bodies, ...extraBodies].map((b) => [b.id, b.name]), 'earth', 'Travel to');
  body.addEventListener('change', () => send(SOLAR_CAMERA, body.value));
  const lightTime = choice('space-light-time', [['geometric', 'Geometric · same instant'], ['apparent', 'Apparent · light time + aberration']], 'geometric', 'Positions');
  const observer = choice('space-observer', OBSERVERS.map((id) => [id, bodyName.get(id) ?? id]), 'earth', 'Observer centre');
  const lightNote = element('p', { id: 'space-light-note', className: 'note' });
  const showObserver = () => {
    const apparent = lightTime.value === 'apparent';
    document.body.dataset.apparent = String(apparent);
    document.body.dataset.observer = observer.value;
    lightNote.textContent = apparent ? TEXT.apparent(observer.value) : TEXT.geometric;
    return { apparent, observer: observer.value };
  };
  lightTime.addEventListener('change', () => send(SPACE_OBSERVER, showObserver()));
  observer.addEventListener('change', () => {
    send(SPACE_OBSERVER, showObserver());
    send(SOLAR_CAMERA, observer.value);
  });

  // Earth views.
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
  listen(SPACE_CINEMATIC_STATE, (e) => {
    cinematic.checked = e.detail === true;
  });

  // Country names, one choice with the page's own box.
  const names = $('names');
  const [geographyRow, geography] = checkbox('space-geography', 'Country names & capitals', Boolean(names?.checked));
  geography.addEventListener('change', () => {
    if (!names || names.checked === geography.checked) return;
    names.checked = geography.checked;
    names.dispatchEvent(new Event('change', { bubbles: true }));
  });
  names?.addEventListener('change', () => {
    geography.checked = names.checked;
  });

  // Layers.
  const layerSet = element('fieldset', { className: 'space-layers' }, element('legend', { text: 'Independent layers' }));
  for (const [key, label] of LAYERS) {
    const [layerRow, layerBox] = checkbox(`space-layer-${key}`, label, layers[key]);
    layerBox.addEventListener('change', () => {
      layers[key] = layerBox.checked;
      send(SPACE_LAYERS, { ...layers });
    });
    layerSet.append(layerRow);
  }

  // Sky overlays and the star search.
  const [boundariesRow, boundaries] = checkbox('space-boundaries', 'IAU constellation boundaries', false);
  boundaries.addEventListener('change', () => send(SPACE_BOUNDARIES, boundaries.checked));
  const [milkyWayRow, milkyWay] = checkbox('space-milkyway', 'Milky Way catalogue map', true);
  milkyWay.addEventListener('change', () => send(SPACE_MILKY_WAY, milkyWay.checked));
  const starInput = element('input', { id: 'space-star-input', type: 'search', maxlength: 10, placeholder: 'HIP 32349', 'aria-label': 'Star', autocomplete: 'off' });
  const starSearch = element(
    'form',
    { id: 'space-star-search', className: 'space-star-search' },
    starInput,
    element('button', { type: 'submit', text: 'Find star' }),
    element('p', { className: 'note', text: TEXT.starNote }),
  );
  starSearch.addEventListener('submit', (e) => {
    e.preventDefault();
    send(SPACE_STAR_SEARCH, starInput.value);
  });

  // Buttons.
  const viewCme = element('button', { id: 'space-view-cme', type: 'button', text: 'View CME illustration' });
  viewCme.addEventListener('click', () => {
    if (document.body.dataset.apparent === 'true') {
      say(TEXT.cmeApparent);
      return;
    }
    switchOn($('solar-cme-simulation'));
    switchOn($('space-layer-cme'));
    send(VIEW_CME);
  });
  const back = element('button', { id: 'space-back', type: 'button', text: 'Previous view' });
  back.addEventListener('click', () => send(SPACE_BACK));

  // Provenance and the sub-panels.
  const provenanceBox = element('div', { id: 'space-provenance', className: 'space-provenance' });
  const provenance = installProvenance(provenanceBox);
  const subpanels = element('div', { className: 'space-subpanels' });

  const settings = element(
    'div',
    { id: 'space-settings', className: 'space-settings' },
    row('Scale', scale),
    row('Travel to', body),
    row('Positions', lightTime),
    row('Observer centre', observer),
    row('Earth view', preset),
    cinematicRow,
    geographyRow,
    layerSet,
    boundariesRow,
    element('p', { className: 'note', text: TEXT.boundaries }),
    milkyWayRow,
    element('p', { id: 'space-milkyway-note', className: 'note', text: TEXT.milkyWay }),
  );
  const box = element(
    'aside',
    { id: 'space-observatory', className: 'space-observatory space-panel', 'aria-label': 'Observatory' },
    element(
      'details',
      { id: 'space-observatory-panel', className: 'space-observatory-panel' },
      element('summary', { text: 'Observatory' }),
      settings,
      lightNote,
      scaleNote,
      element('div', { className: 'space-buttons' }, viewCme, back),
      starSearch,
      element('details', { className: 'space-provenance-section' }, element('summary', { text: 'Data provenance' }), provenanceBox),
      subpanels,
    ),
    status,
  );
  box.hidden = true;
  document.body.append(box);
  // The dashboard's right column stands under the box, so it reads the box's height.
  new ResizeObserver(() => {
    document.documentElement.style.setProperty('--cv-observatory-height', `${Math.round(box.getBoundingClientRect().height)}px`);
  }).observe(box);
  showScale();
  showObserver();

  const panels = installPanelVisibility();
  const cues = installOverflowCues('.space-panel', { headings: STICKY_HEADINGS });
  listen(SOLAR_VIEW, (e) => {
    const shown = typeof e.detail === 'number' && e.detail >= SHOW_BLEND;
    box.hidden = !shown;
    panels.toggle.hidden = !shown;
    panels.fitCollapse();
    cues.watch();
  });
  listen(SOLAR_DATA, (e) => {
    panels.fitCollapse();
    cues.watch();
    provenance.update(e.detail);
  });
  listen(PULSE_SESSION_CLEARED, () => provenance.clear());

  for (const install of [installResponsePanel, installSolarImages, installSolarArchive, installExplorer, installModelComparison, installTour]) install(subpanels);

  return {
    scale: () => scale.value,
    layers,
    enterEducational() {
      switchOn($('solar-cme-simulation'));
      switchOn($('space-layer-cme'));
      switchOn(milkyWay);
      scale.value = 'educational';
      scale.dispatchEvent(new Event('change', { bubbles: true }));
    },
  };
}
