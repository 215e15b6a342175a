// Every layer on the busy snapshot at low quality, chosen in the page's own
// Quality list, beside the Pulse view at low quality: both under the page's
// 20-frame cap, so the ratio says whether the layers keep it.
import { open, quality } from '../page.mjs';
import { busySnapshot } from '../snapshot.mjs';

export const name = 'low';

async function low(browser, options) {
  const run = await open(browser, options);
  await quality(run.page, 'low');
  await run.page.waitForTimeout(1000);
  return run;
}

export const views = [
  { key: 'pulse-low', label: 'Pulse Earth view, low quality', open: (browser) => low(browser, {}) },
  { key: 'busy-low', label: 'every layer, busy, low quality', open: (browser) => low(browser, { space: true, make: busySnapshot, layers: true }) },
];

export function rows({ compare }) {
  return [compare('busy layers, low quality / Pulse at low', 'busy-low', 'pulse-low', 1.25)];
}
