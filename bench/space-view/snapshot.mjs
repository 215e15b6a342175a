// A full solar_state snapshot of the dashboard's form (the feed engine's
// records), its rows just before `now` (seconds): a day of minute rows per
// series, CMEs with modelled arrivals, flares, regions, holes and a whole auroral grid.
const MINUTE = 60;

function series(now, count, row) {
  return Array.from({ length: count }, (_, i) => ({ t: now - 30 - (count - 1 - i) * MINUTE, ...row(i) }));
}

function feed(now, data) {
  return { checked: now - 20, fetched: now - 20, next: now + 40, error: null, failures: 0, data };
}

// An auroral oval in both hemispheres in the grid form of the OVATION feed.
function auroraGrid(now) {
  const bytes = new Uint8Array(360 * 181);
  for (let row = 0; row < 181; row += 1)
    for (let lon = 0; lon < 360; lon += 1) {
      const centre = 67 + 4 * Math.cos(((lon - 180) * Math.PI) / 180);
      bytes[row * 360 + lon] = Math.min(100, Math.round(95 * Math.exp(-(((Math.abs(row - 90) - centre) / 3.2) ** 2))));
    }
  return { t: now - 900, forecast: now + 900, longitudeStep: 1, latitudeStep: 1, encoding: 'u8-base64-latlon-360x181', grid: Buffer.from(bytes).toString('base64') };
}

// A WSA-Enlil run for the CME `id`, as the "models" feed and the CME record hold it.
const model = (id, completed, arrival) => ({ id: `${id}-WSA`, completed, arrival, earthGlancing: false, earthMinor: false, cmeIds: [id], trajectory: null, source: 'NASA WSA-ENLIL' });

// A CME record; with `arrival`, modelled by one run.
export function cmeRecord({ id, start, speed, longitude, latitude, halfAngle, arrival = null, referenceTime = start + 600, updated = start + 1200 }) {
  const completed = start + 1500;
  const models = arrival === null ? [] : [model(id, completed, arrival)];
  return {
    id,
    start,
    referenceTime,
    updated,
    status: arrival === null ? 'analyzed' : 'modeled',
    speed,
    longitude,
    latitude,
    halfAngle,
    arrival,
    ...(arrival === null ? {} : { modelTime: completed }),
    uncertainty: null,
    models,
    analyses: [],
    trajectory: null,
  };
}

export const flareRecord = (id, t, flareClass, location) => ({ id, t, class: flareClass, location });

function hole(now, i, count = 64) {
  const points = Array.from({ length: count }, (_, k) => {
    const a = (k / count) * 2 * Math.PI;
    return [-75 + (i % 8) * 20 + 6 * Math.cos(a), -45 + Math.floor(i / 8) * 25 + 5 * Math.sin(a)];
  });
  return { id: `CH-${i}`, t: now - 600, classification: 'observed', points };
}

export function fullSnapshot(now) {
  const cme = Array.from({ length: 12 }, (_, i) =>
    cmeRecord({ id: `CME-BENCH-${i}`, start: now - 3600 * (6 + 6 * i), speed: 500 + 60 * i, longitude: -30 + 5 * i, latitude: -10 + 2 * i, halfAngle: 20 + i, arrival: i % 3 === 0 ? now + 3600 * (10 + i) : null }),
  );
  return {
    selectedTime: now,
    live: true,
    archive: null,
    illustrativeCmes: true,
    feeds: {
      mag: feed(now, series(now, 1440, (i) => ({ bx: Math.sin(i), by: Math.cos(i), bz: -4 + 3 * Math.sin(i / 9), bt: 7 }))),
      wind: feed(now, series(now, 1440, (i) => ({ speed: 480 + (i % 60), density: 4 + (i % 4), temperature: 1e5 }))),
      xray: feed(now, series(now, 1440, (i) => ({ flux: 1e-6 * (1 + (i % 5)) }))),
      kp: feed(now, series(now, 480, (i) => ({ kp: (i % 18) / 3 }))),
      scales: feed(now, { t: now - 60, g: 2, s: 0, r: 1 }),
      aurora: feed(now, auroraGrid(now)),
      cme: feed(now, cme),
      flare: feed(now, Array.from({ length: 8 }, (_, i) => flareRecord(`FLR-${i}`, now - 1800 * (i + 1), `M${i + 1}.2`, `N1${i}W0${i}`))),
      regions: feed(now, Array.from({ length: 12 }, (_, i) => ({ region: 14000 + i, t: now - 7200, location: `${i % 2 ? 'N' : 'S'}${10 + i}W${10 * i}`, area: 120, spots: 4 + i }))),
      holes: feed(now, Array.from({ length: 6 }, (_, i) => hole(now, i))),
      enlil: feed(now, { t: now - 3 * 3600, points: Array.from({ length: 48 }, (_, i) => ({ t: now - 12 * 3600 + 1800 * i, speed: 420 + 10 * (i % 30), density: 4 })) }),
      forecast: feed(now, Array.from({ length: 24 }, (_, i) => ({ t: now + 10800 * (i - 8), kp: (i % 18) / 3, observed: i < 8 ? 'observed' : 'predicted' }))),
      models: feed(now, cme.flatMap((c) => c.models)),
      kp3h: feed(now, series(now, 160, (i) => ({ kp: (i % 18) / 3 }))),
    },
  };
}

// Every layer busy: 64 Earth-directed CMEs with modelled arrivals, 8 eruptions,
// 32 holes of 4,096 points and the full auroral grid.
export function busySnapshot(now) {
  const snapshot = fullSnapshot(now);
  const cme = Array.from({ length: 64 }, (_, i) =>
    cmeRecord({ id: `CME-BUSY-${i}`, start: now - 1800 * (i + 1), speed: 600 + 10 * i, longitude: -10 + (i % 20), latitude: -5 + (i % 10), halfAngle: 30 + (i % 15), arrival: now + 3600 * (6 + i) }),
  );
  // Eight launched in the last minutes, analysed for an hour ahead: eruptions on the Sun, no cloud yet.
  const erupting = Array.from({ length: 8 }, (_, i) =>
    cmeRecord({ id: `CME-ERUPT-${i}`, start: now - 40 - 20 * i, referenceTime: now + 3600, updated: now - 30 - 20 * i, speed: 900 + 50 * i, longitude: -60 + 15 * i, latitude: -20 + 5 * i, halfAngle: 25 }),
  );
  const feeds = snapshot.feeds;
  feeds.cme.data = [...erupting, ...cme];
  feeds.models.data = cme.flatMap((c) => c.models);
  feeds.flare.data = Array.from({ length: 8 }, (_, i) => flareRecord(`FLR-BUSY-${i}`, now - 900 * (i + 1), `X${i + 1}.0`, `S0${i}E1${i}`));
  feeds.holes.data = Array.from({ length: 32 }, (_, i) => hole(now, i, 4096));
  return snapshot;
}
