import { own } from '../../shared/guards.js';
// Provenance records of the media the page ships (assets/provenance/<asset>.json):
// each fetched once and shared by every module that names a source.

const records = new Map();

// The record of one shipped asset, or null when it cannot be read.
export function assetRecord(asset) {
  if (!records.has(asset)) {
    const url = new URL(`../../pulse/assets/provenance/${asset}.json`, import.meta.url);
    records.set(
      asset,
      fetch(url)
        .then((reply) => (reply.ok ? reply.json() : null))
        .catch(() => null),
    );
  }
  return records.get(asset);
}

// The short source text of a record: its credit, else its source; null without one.
export function recordCredit(record) {
  for (const key of ['credit', 'source']) {
    const text = own(record, key);
    if (typeof text === 'string' && text.trim() !== '' && text.length <= 600) return text.trim();
  }
  return null;
}
