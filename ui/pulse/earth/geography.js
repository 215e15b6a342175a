import { finite, own } from '../../shared/guards.js';
// The page's geography: countries from "world-map.json" and places from
// "places.json", read once and checked entry by entry.


function ringOf(value) {
  if (!Array.isArray(value)) return null;
  const ring = [];
  for (const pair of value) {
    if (!Array.isArray(pair) || pair.length < 2 || !finite(pair[0]) || !finite(pair[1])) return null;
    ring.push([pair[0], pair[1]]);
  }
  return ring;
}

export function readCountries(doc) {
  const list = own(doc, 'countries');
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const c of list) {
    const code = own(c, 'code');
    const name = own(c, 'name');
    const lon = own(c, 'lon');
    const lat = own(c, 'lat');
    if (typeof code !== 'string' || typeof name !== 'string' || !finite(lon) || !finite(lat)) continue;
    const rings = [];
    const raw = own(c, 'rings');
    if (Array.isArray(raw)) for (const r of raw) {
      const ring = ringOf(r);
      if (ring) rings.push(ring);
    }
    out.push({ code, name, lon, lat, rings });
  }
  return out;
}

// Capitals first, then rank ascending, then population descending.
export function sortPlaces(places) {
  return [...places].sort((a, b) => (a.capital === b.capital ? 0 : a.capital ? -1 : 1) || a.rank - b.rank || b.population - a.population);
}

export function readPlaces(doc) {
  const list = own(doc, 'places');
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const p of list) {
    const name = own(p, 'name');
    const lon = own(p, 'lon');
    const lat = own(p, 'lat');
    const rank = own(p, 'rank');
    const population = own(p, 'population');
    if (typeof name !== 'string' || !finite(lon) || !finite(lat) || !finite(rank)) continue;
    out.push({ name, lon, lat, rank, population: finite(population) ? population : 0, capital: own(p, 'capital') === true, country: String(own(p, 'country') ?? '') });
  }
  return sortPlaces(out);
}

async function fetchJson(path) {
  try {
    const response = await fetch(path, { cache: 'no-cache' });
    if (!response.ok) return null;
    return await response.json();
  } catch {
    return null;
  }
}

export async function loadGeography() {
  const [map, places] = await Promise.all([fetchJson('assets/world-map.json'), fetchJson('assets/places.json')]);
  const countries = readCountries(map);
  // Codes that relay events and memories name; "-99" names no single country.
  const byCode = new Map();
  for (const c of countries) if (/^[A-Z]{2}$/.test(c.code)) byCode.set(c.code, c);
  return { countries, byCode, places: readPlaces(places) };
}

// The form's country choice: every country with a two-letter code, by English name.
export function fillCountryChoice(select, countries) {
  const choosable = countries.filter((c) => /^[A-Z]{2}$/.test(c.code)).sort((a, b) => a.name.localeCompare(b.name, 'en'));
  for (const c of choosable) {
    const option = document.createElement('option');
    option.value = c.code;
    option.textContent = c.name;
    select.append(option);
  }
}
