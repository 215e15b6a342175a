// The CME clouds: one spherical cap per CME with an illustration, grown from
// the Sun with the latest launch analysis. Earth-directed clouds whose cone
// holds the Earth are eased to meet the magnetopause at the modelled arrival.
// Illustrations of catalog data, never measured trajectories. Its parts:
// cloud-frame.js, cloud-records.js, revisions.js, cloud-mesh.js, cloud-pick.js.
import { finite, own } from '../../../shared/guards.js';
import { cmeCatalog } from '../../data/cme-catalog.js';
import { toVector as vector } from './geometry.js';
import { cloudFrame } from './cloud-frame.js';
import { cloudRecords } from './cloud-records.js';
import { createRevisions } from './revisions.js';
import { MAX_CLOUDS, createCloudMesh } from './cloud-mesh.js';
import { pickCloud } from './cloud-pick.js';
import { PULSE_SESSION_CLEARED, listen } from '../../../shared/events.js';

export { MAX_CLOUDS } from './cloud-mesh.js';
export { educationalDirection, solarAxes } from './solar-axes.js';

// group: where the clouds go. dispose() removes the layer's listener.
export function createCmes(group) {
  const mesh = createCloudMesh();
  group?.add?.(mesh.clouds, mesh.glows);
  const revisions = createRevisions();
  const records = [];
  let last = { snapshot: undefined, time: NaN, origin: null, enabled: null };

  function clear() {
    records.length = 0;
    mesh.clear();
  }

  function compute(snapshot, time, enabled, frame) {
    const catalog = cmeCatalog(own(own(snapshot, 'feeds'), 'cme'), time);
    const place = enabled ? cloudFrame(frame) : null;
    if (!enabled || !catalog.usable || !place) {
      clear();
      revisions.clear();
      return;
    }
    const placed = cloudRecords({ snapshot, time, catalog, place, revisions, limit: MAX_CLOUDS });
    records.length = 0;
    records.push(...placed.records);
    mesh.draw(records, time, place, placed.nose);
  }

  // time: Unix seconds of the selected moment. frame: the physical frame, or
  // none for the educational layout. low: low quality or mining.
  function update(snapshot, time, enabled, frame, low = false) {
    mesh.use(low ? 1 : 0);
    const origin = frame ? vector(own(frame, 'origin')) : null;
    const originMoved = (origin === null) !== (last.origin === null) || (origin && !origin.equals(last.origin));
    if (snapshot === last.snapshot && Boolean(enabled) === last.enabled && !originMoved && Math.abs(time - last.time) < 1 / 60) return;
    last = { snapshot, time, origin, enabled: Boolean(enabled) };
    if (!finite(time)) {
      clear();
      return;
    }
    compute(snapshot, time, Boolean(enabled), frame);
  }

  const stop = listen(PULSE_SESSION_CLEARED, () => {
    clear();
    revisions.clear();
    last = { snapshot: undefined, time: NaN, origin: null, enabled: null };
  });

  return { update, pick: (ray) => pickCloud(records, ray), records, dispose: stop };
}
