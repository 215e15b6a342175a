// The holes' observatory section (the layer's box, the status line, the
// explanation and the reference images) and the badge over the scene.
import { element } from '../../../shared/dom.js';

const EXPLANATION =
  'Local Vorstal HFCM · NASA SDO AIA 193/211 Å + HMI magnetic diagnostics. Candidate / Unconfirmed means insufficient magnetic evidence. HEK/Vorstal is a fallback; NOAA is an independent daily visual reference. Rotation uses a rigid solar rotation model; shape evolution is unknown; this is not a coronal-hole forecast. Far-side coverage is unobserved.';
const REFERENCES = [
  { channel: 'aia193', name: 'NASA SDO AIA 193 Å' },
  { channel: 'aia211', name: 'NASA SDO AIA 211 Å' },
  { channel: 'synoptic', name: 'NOAA daily synoptic map' },
];

function buildPanel() {
  const panel = element('details', { className: 'space-subpanel coronal-holes-panel' });
  panel.id = 'space-coronal-holes';
  panel.append(element('summary', { text: 'Coronal Holes · observation-based detection' }));
  const label = element('label', { className: 'coronal-holes-toggle' });
  const checkbox = document.createElement('input');
  checkbox.type = 'checkbox';
  checkbox.id = 'space-coronal-holes-layer';
  checkbox.checked = true;
  label.append(checkbox, document.createTextNode(' Coronal Holes'));
  const status = element('p', { className: 'coronal-holes-status' });
  status.id = 'coronal-holes-status';
  status.setAttribute('role', 'status');
  const compare = element('button', { className: 'coronal-holes-compare', text: 'Compare NASA / NOAA images' });
  compare.type = 'button';
  const gallery = element('div', { className: 'coronal-reference-images' });
  const figures = REFERENCES.map(({ channel, name }) => {
    const figure = element('figure', { className: 'coronal-reference' });
    figure.dataset.channel = channel;
    const image = document.createElement('img');
    image.alt = name;
    image.hidden = true;
    const caption = element('figcaption');
    figure.append(image, caption);
    gallery.append(figure);
    return { channel, name, image, caption };
  });
  panel.append(label, status, element('p', { className: 'coronal-holes-note', text: EXPLANATION }), compare, gallery);
  return { panel, checkbox, status, compare, figures };
}

// The section, { panel, checkbox, status, compare, figures: [{ channel, name,
// image, caption }] }, with the badge (appended to the body, hidden) and
// attach(), which puts the section into the observatory once that exists.
export function createHolePanel() {
  const ui = buildPanel();
  const badge = element('div', { className: 'coronal-status-badge' });
  badge.id = 'coronal-status-badge';
  badge.hidden = true;
  document.body.append(badge);
  // The observatory is built before this layer; attach once it exists.
  const attach = () => {
    if (ui.panel.isConnected) return;
    const observatory = document.getElementById('space-observatory');
    if (!observatory) return;
    (observatory.querySelector('.space-subpanels') ?? observatory).append(ui.panel);
  };
  attach();
  return { ...ui, badge, attach };
}
