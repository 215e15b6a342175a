// What the information box's texts need to know beyond the snapshot: the
// scale, light time and observer, which bodies are drawn only for the eye, the
// Moon map's credit, whether an eruption is drawn for the CME, and the holes.
import { own } from '../../shared/guards.js';

// Whether an eruption is drawn for this CME now (the CME text's pre-cloud wording).
export function eruptionShown(eruptions, id) {
  const list = Array.isArray(eruptions?.records) ? eruptions.records : [];
  return list.some((r) => {
    const rid = typeof own(r, 'id') === 'string' ? r.id : own(own(r, 'event'), 'id');
    return typeof rid === 'string' && (rid === id || `cme:${rid}` === id);
  });
}

// A hole's information from the hole layer, or null.
export function holeInfo(holes, id) {
  try {
    return typeof holes?.info === 'function' ? holes.info(id) : null;
  } catch {
    return null;
  }
}

// The context objectInfo() takes for `selected`; the page's body carries the
// observatory's light-time choice and observer.
export function infoContext({ physical, records, eruptions, holes, moonCredit, selected }) {
  return {
    physical,
    apparent: document.body.dataset.apparent === 'true',
    observer: document.body.dataset.observer || 'earth',
    visual: (id) => own(records[id], 'visual') === true,
    moonCredit,
    eruption: selected !== null && eruptionShown(eruptions, selected),
    hole: (id) => holeInfo(holes, id),
  };
}
