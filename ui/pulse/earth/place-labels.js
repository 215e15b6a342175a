// Country and city names over the globe: chosen at most every 160 ms, kept in
// place once shown, faded in and out, their elements pooled.

const SELECT_MS = 160;
const FADE_S = 0.24;
const KEEP_MARGIN = 0.1;

// The font size of city labels at a camera distance.
export function cityFontSize(distance) {
  const s = Math.min(1, Math.max(0, (3.5 - distance) / 2.15));
  return 10 + 4 * s * s * (3 - 2 * s);
}

// The distance below which a place's label may show (shown labels keep 0.10 more).
export function cityLimit(place) {
  if (place.capital) return 3.5;
  if (place.rank <= 3) return 2.4;
  if (place.rank <= 6) return 1.95;
  if (place.rank <= 8) return 1.65;
  return 1.4;
}

export function cityVisible(place, distance, shown = false) {
  return distance < cityLimit(place) + (shown ? KEEP_MARGIN : 0);
}

export function countryVisible(distance, shown = false) {
  const margin = shown ? KEEP_MARGIN : 0;
  return distance > 2.1 - margin && distance < 6 + margin;
}

// The estimated box of a label centred at (x, y).
export function labelBox(text, fontSize, x, y) {
  const width = text.length * fontSize * 0.28 + 7;
  const height = fontSize * 0.65 + 4;
  return { x, y, width, height };
}

// Whether two boxes overlap once each is scaled by `factor` about its centre.
export function boxesOverlap(a, b, factor) {
  return Math.abs(a.x - b.x) * 2 < (a.width + b.width) * factor && Math.abs(a.y - b.y) * 2 < (a.height + b.height) * factor;
}

// Whether a screen point lies in the label area; shown labels get 12 px slack.
export function inLabelArea(x, y, width, height, kind, shown) {
  const slack = shown ? 12 : 0;
  const right = width - (kind === 'city' ? 170 : 60);
  return x >= 0.3 * width - slack && x <= right + slack && y >= 110 - slack && y <= height - 100 + slack;
}

// Whether a sphere stands between the eye and a point: the segment from one to
// the other passes closer than `radius` to `centre` (all {x, y, z}). Bad
// numbers hide nothing.
export function sphereBetween(eye, point, centre, radius) {
  const dx = point.x - eye.x;
  const dy = point.y - eye.y;
  const dz = point.z - eye.z;
  const fx = centre.x - eye.x;
  const fy = centre.y - eye.y;
  const fz = centre.z - eye.z;
  const length2 = dx * dx + dy * dy + dz * dz;
  if (!(radius > 0) || !(length2 > 0)) return false;
  const t = Math.min(1, Math.max(0, (fx * dx + fy * dy + fz * dz) / length2));
  const ex = fx - t * dx;
  const ey = fy - t * dy;
  const ez = fz - t * dz;
  return ex * ex + ey * ey + ez * ez < radius * radius;
}

// countries: [{ name, lon, lat }], places: sorted [{ name, lon, lat, rank, capital }],
// layer: the element, project(lon, lat) → { x, y, facing, occluded } or null
// (occluded: another body stands between the camera and the point).
export function createGeographyLabels(countries, places, layer, project) {
  const entries = [];
  for (const c of countries) entries.push({ kind: 'country', text: c.name, lon: c.lon, lat: c.lat, place: null, element: null, shown: false, opacity: 0, since: null });
  for (const p of places) {
    const text = p.capital ? `${p.name} · Capital` : p.name;
    entries.push({ kind: 'city', text, lon: p.lon, lat: p.lat, place: p, element: null, shown: false, opacity: 0, since: null });
  }
  const pool = [];
  let lastSelect = -Infinity;
  let enabled = true;

  function take(entry) {
    let element;
    if (entry.kind === 'city') element = pool.pop();
    if (!element) {
      element = document.createElement('div');
      element.className = entry.kind === 'city' ? 'geo-label geo-city' : 'geo-label';
    }
    element.textContent = entry.text;
    element.style.opacity = '0';
    layer.append(element);
    entry.element = element;
  }

  function release(entry) {
    if (!entry.element) return;
    entry.element.remove();
    if (entry.kind === 'city') pool.push(entry.element);
    entry.element = null;
  }

  function select(now, distance, size, quality) {
    const maxCities = quality === 'low' ? 10 : 32;
    const placed = [];
    let cities = 0;
    const cityFont = cityFontSize(distance);
    const admit = (entry, shown) => {
      const eligible = entry.kind === 'city' ? cityVisible(entry.place, distance, shown) : countryVisible(distance, shown);
      if (!eligible) return false;
      if (entry.kind === 'city' && cities >= maxCities) return false;
      const p = project(entry.lon, entry.lat);
      if (!p || p.occluded || p.facing < (shown ? 0.22 : 0.3)) return false;
      if (!inLabelArea(p.x, p.y, size.width, size.height, entry.kind, shown)) return false;
      const font = entry.kind === 'city' ? cityFont : 10;
      const box = labelBox(entry.text, font, p.x, p.y);
      const factor = shown ? 0.9 : 1.1;
      if (placed.some((b) => boxesOverlap(box, b, factor))) return false;
      placed.push(box);
      if (entry.kind === 'city') cities += 1;
      return true;
    };
    for (const entry of entries) {
      if (!entry.shown) continue;
      if (!admit(entry, true)) entry.shown = false;
    }
    for (const entry of entries) {
      if (entry.shown) continue;
      if (!admit(entry, false)) {
        entry.since = null;
        continue;
      }
      if (entry.since === null) {
        entry.since = now;
        placed.pop();
        if (entry.kind === 'city') cities -= 1;
      } else if (now - entry.since >= SELECT_MS) {
        entry.shown = true;
        entry.since = null;
      } else {
        placed.pop();
        if (entry.kind === 'city') cities -= 1;
      }
    }
  }

  return {
    get shownCount() {
      return entries.filter((e) => e.shown).length;
    },
    setEnabled(flag) {
      enabled = flag;
    },
    update(now, dt, distance, size, quality) {
      if (enabled && now - lastSelect >= SELECT_MS) {
        lastSelect = now;
        select(now, distance, size, quality);
      }
      const cityFont = `${cityFontSize(distance).toFixed(1)}px`;
      for (const entry of entries) {
        const want = enabled && entry.shown ? 1 : 0;
        if (want === 0 && !entry.element) continue;
        if (want === 1 && !entry.element) take(entry);
        entry.opacity = want > entry.opacity ? Math.min(1, entry.opacity + dt / FADE_S) : Math.max(0, entry.opacity - dt / FADE_S);
        if (entry.opacity <= 0 && want === 0) {
          release(entry);
          continue;
        }
        const p = project(entry.lon, entry.lat);
        if (!p) continue;
        const style = entry.element.style;
        style.opacity = entry.opacity.toFixed(3);
        style.transform = `translate(${p.x.toFixed(1)}px, ${p.y.toFixed(1)}px) translate(-50%, -50%)`;
        if (entry.kind === 'city') style.fontSize = cityFont;
      }
    },
    clear() {
      for (const entry of entries) {
        entry.shown = false;
        release(entry);
      }
    },
  };
}
