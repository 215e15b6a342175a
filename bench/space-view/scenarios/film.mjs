// "Play animation": frames of the film on the space view with and without a
// presentation on screen; then the whole six-hour film on a test clock, its
// 360 shots driven frame by frame on a small page with the real film modules
// and a snapshot every 10 s, for the heap after GC and the stored memory.
import { openPage } from '../../../tests/pages/testing/pulse_harness.mjs';
import { heapAfterGc, open, waitFor } from '../page.mjs';
import { heapWithoutCode } from '../heap-snapshot.mjs';
import { cmeRecord, flareRecord, fullSnapshot } from '../snapshot.mjs';

export const name = 'film';

const T0 = 1_750_000_000;
const SHOTS = 360;
const SHOT = 60;
const STEP = 0.1; // the film clock's largest step (s)
const STEPS_PER_SNAPSHOT = 100; // 10 s
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const FILM_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>film</title>
<link rel="stylesheet" href="pulse.css"><link rel="stylesheet" href="../space/documentary/documentary.css"></head>
<body class="solar-mode"><canvas id="film-canvas" width="1200" height="800"></canvas>
<aside id="space-observatory"><details id="space-observatory-panel" open><summary>Observatory</summary></details></aside></body></html>`;

const presenting = (page) => page.evaluate(() => document.body.classList.contains('documentary-presenting'));

// The space view playing the film.
async function playing(browser) {
  const run = await open(browser, { space: true });
  await run.page.evaluate(() => document.getElementById('space-animation-play').click());
  await waitFor(run.page, () => Number(document.getElementById('space-animation').dataset.film) > 0);
  return run;
}

// The film with a breaking presentation on screen: an X flare new in the next snapshot.
async function presentation(browser) {
  const run = await playing(browser);
  const now = Date.now() / 1000;
  const snapshot = fullSnapshot(now);
  snapshot.feeds.flare.data.unshift(flareRecord('FLR-BENCH-NEW', now - 60, 'X5.1', 'N12W30'));
  await run.page.evaluate((s) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s })), snapshot);
  await waitFor(run.page, () => document.body.classList.contains('documentary-presenting'));
  return run;
}

// Whether the presentation state held through the measurement: a note when not.
const checkState = (want) => async (run) => ((await presenting(run.page)) === want ? null : `a presentation ${want ? 'ended' : 'began'} while measured`);

export const views = [
  { key: 'film', label: 'film, no presentation', open: playing, close: checkState(false) },
  { key: 'film-presenting', label: 'film, presentation showing', open: presentation, close: checkState(true) },
];

// The snapshots the view sends at wall time `w` (s) during the long film:
// a new flare every 10 minutes (every fifth an X), a new CME every half hour
// (every third with an Earth arrival) and a G level that changes every hour.
function filmEvents(w) {
  const flare = [];
  for (let k = Math.floor(w / 600); flare.length < 8; k -= 1) flare.push(flareRecord(`FLR-FILM-${k}`, k * 600, `${k % 5 === 0 ? 'X' : 'M'}${1 + (k % 9)}.${k % 10}`, 'N10W20'));
  const cme = [];
  for (let j = Math.floor(w / 1800); cme.length < 12; j -= 1)
    cme.push(cmeRecord({ id: `CME-FILM-${j}`, start: j * 1800 - 1800, speed: 450 + (j % 12) * 60, longitude: -20 + (j % 9) * 5, latitude: -5 + (j % 5), halfAngle: 25 + (j % 10), arrival: j % 3 === 0 ? j * 1800 + 86400 : null }));
  return { flare, cme, models: cme.flatMap((c) => c.models), scales: { t: w - 60, g: Math.floor(w / 3600) % 5, s: 0, r: 1 } };
}

export async function once(browser) {
  const h = await openPage(browser, '/pulse/film.html', {
    overrides: new Map([['/pulse/film.html', { body: FILM_PAGE }]]),
    commands: { solar_observation: (args) => ({ channel: args.channel, requested: args.time, observed: args.time - 300, imageId: 7, tiles: [PNG, PNG, PNG, PNG] }) },
    clock: { time: T0 * 1000 },
  });
  const { page } = h;
  const cdp = await h.context.newCDPSession(page);
  await page.evaluate(
    async ({ base, step }) => {
      const m = await import('../space/documentary/film.js');
      // A camera that takes the shots and keeps none.
      const camera = { active: true, shots: 0, animationShot() { this.shots += 1; } };
      const film = m.installAnimation({
        camera,
        canvas: document.getElementById('film-canvas'),
        reduced: () => false,
        project: () => ({ x: 0.2, y: -0.1, z: 0.5 }),
        available: () => ['sun', 'earth', 'moon'],
        prepare: () => Promise.resolve(),
      });
      window.dispatchEvent(new CustomEvent('cv-solar-view', { detail: 1 }));
      document.getElementById('space-animation-play').click();
      let t = performance.now() / 1000;
      // `steps` frames of the largest step, then the snapshot of that moment:
      // the base one's series with their stamps moved on, and `events`.
      window.__filmSteps = (steps, events) => {
        for (let i = 0; i < steps; i += 1) {
          film.update({ nowMs: t * 1000 });
          t += step;
        }
        const w = Date.now() / 1000;
        const feeds = {};
        for (const [key, entry] of Object.entries(base.feeds)) feeds[key] = { ...entry, checked: w - 20, fetched: w - 20, next: w + 40 };
        for (const key of ['flare', 'cme', 'models', 'scales']) feeds[key].data = events[key];
        feeds.aurora.data = { ...base.feeds.aurora.data, t: w - 900, forecast: w + 900 };
        window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { ...base, feeds, selectedTime: w, live: true } }));
        return Number(document.getElementById('space-animation').dataset.film);
      };
    },
    { base: fullSnapshot(T0), step: STEP },
  );
  // The page's clock stands still but for the film's frames.
  let wall = T0 + 10;
  await page.clock.pauseAt(wall * 1000);
  let snapshots = 0;
  const advance = async (until) => {
    let film = 0;
    while (film < until) {
      const steps = Math.max(1, Math.min(STEPS_PER_SNAPSHOT, Math.ceil((until - film) / STEP)));
      await page.clock.runFor(steps * STEP * 1000);
      wall += steps * STEP;
      film = await page.evaluate(([n, events]) => window.__filmSteps(n, events), [steps, filmEvents(wall)]);
      snapshots += 1;
    }
    return film;
  };
  await advance(10 * SHOT);
  const heap10 = await heapAfterGc(cdp);
  const objects10 = await heapWithoutCode(cdp);
  const started = Date.now();
  await advance((SHOTS / 2) * SHOT);
  const heapHalf = await heapAfterGc(cdp);
  // Into the last shot's last step.
  const end = await advance(SHOTS * SHOT - STEP - 1e-6);
  const seconds = (Date.now() - started) / 1000;
  const heapEnd = await heapAfterGc(cdp);
  const objectsEnd = await heapWithoutCode(cdp);
  const status = await page.textContent('#space-animation-status');
  const hours = (wall - T0) / 3600;
  await page.click('#space-animation-play');
  const stored = await page.evaluate(() => new Blob([localStorage.getItem('cv-documentary-v1') ?? '']).size);
  const errors = h.errors.length;
  await h.close();
  return { heap10, heapHalf, heapEnd, objects10, objectsEnd, stored, end, status, seconds, hours, snapshots, errors };
}

export function rows({ compare, results }, { heap10, heapHalf, heapEnd, objects10, objectsEnd, stored, status, seconds, hours, snapshots, errors }) {
  const notes = [...results.get('film'), ...results.get('film-presenting')].map((r) => r.note).filter(Boolean);
  const heap = (100 * (heapEnd - heap10)) / heap10;
  const objects = (100 * (objectsEnd - objects10)) / objects10;
  const shown = /^360 \/ 360 /.test(status);
  return [
    compare('film with a presentation / without', 'film-presenting', 'film', 1.25),
    [`film: presentation state held while measured${notes.length ? ` (${notes[0]})` : ''}`, String(notes.length === 0), 'true', notes.length === 0],
    // The goal is on what the page holds: the engine's compiled code grows as
    // later shots' paths get optimised, bounded by the program, not by the data.
    [`film: heap after GC less compiled code, 360 shots vs 10 (%; ${(objects10 / 1e6).toFixed(2)} MB at 10)`, objects.toFixed(1), '<= 10.0', Math.abs(objects) <= 10],
    [`film: JS heap after GC with code, 360 vs 10 shots (%; MB at 10 / 180 / 360: ${[heap10, heapHalf, heapEnd].map((v) => (v / 1e6).toFixed(2)).join(' / ')})`, heap.toFixed(1), '-', null],
    ['film: "cv-documentary-v1" after 360 shots (KB)', (stored / 1000).toFixed(1), '<= 300', stored <= 300000],
    [`film: last shot shown (${status.split(' · ')[0]}; ${hours.toFixed(1)} h of page clock, ${snapshots} snapshots, ${Math.round(seconds)} s)`, shown ? 'yes' : 'no', 'yes', shown],
    ['film: page errors through the 360 shots', String(errors), '0', errors === 0],
  ];
}
