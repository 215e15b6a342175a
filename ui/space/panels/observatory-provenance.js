// The observatory's provenance list, rebuilt at most once a second; a snapshot
// that arrives sooner is shown when the second is over, so the list never lags
// behind. It owns the list element's children and its one timer.
import { element } from '../../shared/dom.js';
import { provenanceList, snapshotTime } from './provenance.js';

const PROVENANCE_PERIOD_MS = 1000;

// update(snapshot) shows a snapshot; clear() empties the list and stops the timer.
export function createProvenanceFeed(list) {
  let latest = null;
  let last = -Infinity;
  let timer = null;
  const rebuild = () => {
    timer = null;
    last = performance.now();
    const paragraphs = latest ? provenanceList(latest, snapshotTime(latest)) : [];
    list.replaceChildren(...paragraphs.map((lines) => element('p', { className: 'space-provenance-item' }, ...lines.map((line) => element('span', { text: line })))));
  };
  return {
    update(snapshot) {
      latest = snapshot;
      if (timer !== null) return;
      const wait = last + PROVENANCE_PERIOD_MS - performance.now();
      if (wait <= 0) rebuild();
      else timer = setTimeout(rebuild, wait);
    },
    clear() {
      latest = null;
      if (timer !== null) clearTimeout(timer);
      timer = null;
      list.replaceChildren();
    },
  };
}
