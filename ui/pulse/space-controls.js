// The observatory box of the space view; none of its rows are built yet. Its
// sub-panels are installed into it in this order.
import { installExplorer } from './space-explorer.js';
import { installSolarImages } from './space-images.js';
import { installModelComparison } from './space-model-comparison.js';
import { installResponsePanel } from './space-response-panel.js';
import { installSolarArchive } from './space-solar-archive.js';
import { installTour } from './space-tour.js';

export function installSpaceControls() {
  const box = null;
  for (const install of [installResponsePanel, installSolarImages, installSolarArchive, installExplorer, installModelComparison, installTour]) install(box);
  return {
    scale: () => 'educational',
    layers: { wind: true, field: true, north: true, south: true, cme: true, magnetopause: false },
    enterEducational() {},
  };
}
