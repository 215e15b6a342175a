// The eased change of a cloud whose analysis or arrival was revised: the
// shape it showed blends into the new one over up to 8 s (or until the
// arrival, if sooner), instead of jumping.

const REVISION_WINDOW = 120;

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
export const smooth = (f) => f * f * (3 - 2 * f);

// Returns { smoothed, keep, clear }. smoothed(id, signature, target, time,
// pending, arrival): the shape { radius, direction, width } to show now for a
// cloud whose inputs are `signature`. keep(ids): forget every other cloud.
export function createRevisions() {
  const previous = new Map();

  function smoothed(id, signature, target, time, pending, arrival) {
    const before = previous.get(id);
    let blend = before?.blend ?? null;
    if (before && before.signature !== signature && Math.abs(time - before.time) < REVISION_WINDOW) {
      const duration = Math.max(0.001, Math.min(8, pending ? arrival - time : 8));
      blend = { from: before.shown, start: time, duration };
    }
    let shown = target;
    if (blend) {
      const f = clamp((time - blend.start) / blend.duration, 0, 1);
      const e = smooth(f);
      shown = {
        radius: blend.from.radius + (target.radius - blend.from.radius) * e,
        direction: blend.from.direction.clone().lerp(target.direction, e).normalize(),
        width: blend.from.width + (target.width - blend.from.width) * e,
      };
      if (!(shown.direction.lengthSq() > 0)) shown.direction = target.direction.clone();
      if (f >= 1 || time < blend.start) blend = null;
    }
    previous.set(id, { signature, time, shown, blend });
    return shown;
  }

  return {
    smoothed,
    keep(ids) {
      for (const id of [...previous.keys()]) if (!ids.has(id)) previous.delete(id);
    },
    clear: () => previous.clear(),
  };
}
