// Physical proportions: frames at Earth with the three sky layers (stars,
// constellation boundaries, Milky Way) and at Saturn with its model; then the
// renderer's textures and geometries and the heap after a journey out through
// the planets and back, against their level after the first three models.
import { cameraFocus, choose, open, rendererMemory, settledHeap, tick, waitFor } from '../page.mjs';

export const name = 'physical';

// The space view in physical proportions with every sky layer showing.
async function physical(browser) {
  const run = await open(browser, { space: true });
  await choose(run.page, 'space-scale', 'physical');
  await tick(run.page, '#space-boundaries, #space-milkyway');
  await waitFor(run.page, () => {
    const sky = JSON.parse(document.getElementById('space').dataset.sky ?? '{}');
    return sky.stars && sky.boundaries && sky.milkyWay;
  });
  return run;
}

// Travel to `body` through the observatory's list, then a stay there: the
// camera's flight ends and the model is drawn.
async function travel(page, body) {
  await choose(page, 'space-body', body);
  await waitFor(page, (b) => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').focus === b, body);
  await page.waitForTimeout(4000);
}
const models = (page) => page.evaluate(() => JSON.parse(document.getElementById('space').dataset.system ?? '{}').models);

async function atSaturn(browser) {
  const run = await physical(browser);
  await travel(run.page, 'saturn');
  await waitFor(run.page, () => JSON.parse(document.getElementById('space').dataset.system ?? '{}').models >= 1);
  return run;
}

export const views = [
  { key: 'physical-earth', label: 'physical at Earth, sky layers', open: physical },
  { key: 'physical-saturn', label: 'physical at Saturn, its model', open: atSaturn },
];

// Out past the first three models to Neptune, and back to Earth by the same
// three: the three models then held are those held after the first three.
const OUT = ['mercury', 'venus', 'mars'];
const ON = ['jupiter', 'saturn', 'uranus', 'neptune'];
const BACK = ['mars', 'venus', 'mercury', 'earth'];

// What the page holds a few frames after arriving: a model's texture reaches
// the renderer with the first frames that draw it.
async function held(run) {
  await run.page.waitForTimeout(3000);
  return { ...(await rendererMemory(run.page)), heap: await settledHeap(run), models: await models(run.page) };
}

export async function once(browser) {
  const run = await physical(browser);
  const { page } = run;
  for (const body of OUT) await travel(page, body);
  const first = await held(run);
  for (const body of [...ON, ...BACK]) await travel(page, body);
  const last = await held(run);
  const focus = await cameraFocus(page);
  const errors = run.h.errors.length;
  await run.h.close();
  return { first, last, focus, errors };
}

export function rows({ compare }, { first, last, focus, errors }) {
  const heap = (100 * (last.heap - first.heap)) / first.heap;
  return [
    compare('physical at Earth, sky layers / Pulse', 'physical-earth', 'pulse', 2),
    compare('physical at Saturn / Pulse', 'physical-saturn', 'pulse', 2),
    [`textures after the planets and back (${first.textures} after three)`, String(last.textures), String(first.textures), last.textures === first.textures],
    [`geometries after the planets and back (${first.geometries} after three)`, String(last.geometries), String(first.geometries), last.geometries === first.geometries],
    [`JS heap after GC, back minus after three (%; ${(first.heap / 1e6).toFixed(1)} MB)`, heap.toFixed(1), '<= 5.0', Math.abs(heap) <= 5],
    [`models held after three / back at ${focus}`, `${first.models} / ${last.models}`, '3 / 3', first.models === 3 && last.models === 3 && focus === 'earth'],
    ['page errors during the journey', String(errors), '0', errors === 0],
  ];
}
