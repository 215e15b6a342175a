// Short, stable display names for recent CMEs: thirty numbered slots kept in
// local storage, so a CME keeps its number while it stays among the newest.
import { finite, own } from '../../shared/guards.js';
import { STORED } from '../../shared/stored-settings.js';

const KEY = STORED.cmeLabels;
const SLOTS = 30;

const slotName = (index) => `CME ${String(index + 1).padStart(2, '0')}`;

function readStore(storage) {
  let parsed = null;
  try {
    parsed = JSON.parse(storage?.getItem(KEY) ?? 'null');
  } catch {
    parsed = null;
  }
  const stored = own(parsed, 'slots');
  const slots = Array.from({ length: SLOTS }, (_, i) => {
    const id = Array.isArray(stored) ? stored[i] : null;
    return typeof id === 'string' ? id : null;
  });
  const next = own(parsed, 'next');
  const latest = own(parsed, 'latest');
  return {
    slots,
    next: Number.isInteger(next) && next >= 0 && next < SLOTS ? next : 0,
    latest: finite(latest) ? latest : null,
  };
}

export function createCmeLabels(storage) {
  const store = readStore(storage);
  return function label(events, assign) {
    const recentById = new Map();
    for (const event of Array.isArray(events) ? events : []) {
      const id = own(event, 'id');
      const start = own(event, 'start');
      if (typeof id === 'string' && finite(start)) recentById.set(id, start);
    }
    const recent = [...recentById].sort((a, b) => a[1] - b[1] || (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0)).slice(-SLOTS);
    const recentIds = new Set(recent.map(([id]) => id));
    if (assign) {
      for (const [id, start] of recent) {
        if (store.latest === null || start > store.latest) store.latest = start;
        if (store.slots.includes(id)) continue;
        for (let step = 0; step < SLOTS; step += 1) {
          const slot = (store.next + step) % SLOTS;
          if (store.slots[slot] !== null && recentIds.has(store.slots[slot])) continue;
          store.slots[slot] = id;
          store.next = (slot + 1) % SLOTS;
          break;
        }
      }
      try {
        storage?.setItem(KEY, JSON.stringify(store));
      } catch {
        // A full or refused storage only costs stable numbering.
      }
    }
    const names = new Map();
    for (const id of recentById.keys()) {
      const slot = recentIds.has(id) ? store.slots.indexOf(id) : -1;
      names.set(id, slot >= 0 ? slotName(slot) : id);
    }
    return names;
  };
}

export function cmeDisplayName(id, storage) {
  const slot = readStore(storage).slots.indexOf(id);
  return typeof id === 'string' && slot >= 0 ? slotName(slot) : `CME · ${id}`;
}
