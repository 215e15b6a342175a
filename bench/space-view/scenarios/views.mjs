// The space view beside the Pulse view: a full snapshot, every layer on a busy
// one, and the heap after GC at 10 s and at BENCH_HEAP_SECONDS of the space view.
import { heapAfterGc, open } from '../page.mjs';
import { busySnapshot } from '../snapshot.mjs';

const heapSeconds = Number(process.env.BENCH_HEAP_SECONDS ?? 70);

export const name = 'views';

export const views = [
  { key: 'space', label: 'space view, full snapshot', open: (browser) => open(browser, { space: true }) },
  { key: 'busy', label: 'space view, every layer, busy', open: (browser) => open(browser, { space: true, make: busySnapshot, layers: true }) },
];

export async function once(browser) {
  const run = await open(browser, { space: true });
  const opened = Date.now();
  await run.page.waitForTimeout(Math.max(0, 10000 - (Date.now() - opened)));
  const heap10 = await heapAfterGc(run.cdp);
  await run.page.waitForTimeout(Math.max(0, heapSeconds * 1000 - (Date.now() - opened)));
  const heapLate = await heapAfterGc(run.cdp);
  const errors = run.h.errors.length;
  await run.h.close();
  return { heap10, heapLate, errors };
}

export function rows({ compare }, { heap10, heapLate, errors }) {
  const growth = (heapLate - heap10) / 1e6;
  return [
    compare('space / Pulse median frame interval', 'space', 'pulse', 1.5),
    compare('busy layers / Pulse median frame interval', 'busy', 'pulse', 2),
    [`JS heap after GC, ${heapSeconds} s minus 10 s (MB; ${(heap10 / 1e6).toFixed(1)} MB at 10 s)`, growth.toFixed(2), '<= 1.00', Math.abs(growth) <= 1],
    ['page errors during the heap run', String(errors), '0', errors === 0],
  ];
}
