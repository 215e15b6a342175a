// While the page is hidden its polls only feed the chart's history and
// nothing is written: the latest drawing of each part waits, in the order
// they came, until the page comes back into view.
import { listenOn } from '../../shared/events.js';

// doc: the document whose visibility decides. paint(part, draw) draws now or
// keeps draw as the part's latest; dispose() stops following the visibility.
export function createDeferredPaint(doc) {
  const waiting = new Map();
  const stop = listenOn(doc, 'visibilitychange', () => {
    if (doc.visibilityState === 'hidden') return;
    const draws = [...waiting.values()];
    waiting.clear();
    for (const draw of draws) draw();
  });
  return {
    paint(part, draw) {
      waiting.delete(part);
      if (doc.visibilityState === 'hidden') waiting.set(part, draw);
      else draw();
    },
    dispose: stop,
  };
}
