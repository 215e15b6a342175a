// The events waiting to be animated, and the rules of a valid event.

export const KINDS = Object.freeze(['question', 'answer', 'best_answer']);
export const MAX_AGE_MS = 45000;
export const MAX_AHEAD_MS = 5000;
export const QUEUE_LIMIT = 8;
export const SEEN_LIMIT = 200;
export const SEEN_FOR_MS = 120000;

export const validId = (id) => (typeof id === 'string' && id.length > 0) || Number.isSafeInteger(id);

// Events waiting to be animated, oldest first, the newest QUEUE_LIMIT by
// "at". Ids are remembered once taken, so a repeated event never plays twice.
export function activityQueue() {
  let events = [];
  const seen = new Map();
  const fresh = (event, now) => now - event.at <= MAX_AGE_MS;
  const forget = (now) => {
    for (const [id, at] of seen) {
      if (now - at < SEEN_FOR_MS) break;
      seen.delete(id);
    }
  };
  return {
    push(list, now) {
      forget(now);
      if (!Array.isArray(list)) return;
      for (const event of list) {
        if (!event || typeof event !== 'object') continue;
        if (!KINDS.includes(event.kind) || !validId(event.id) || seen.has(event.id)) continue;
        if (typeof event.at !== 'number' || !Number.isFinite(event.at)) continue;
        if (!fresh(event, now) || event.at - now > MAX_AHEAD_MS) continue;
        seen.set(event.id, now);
        if (seen.size > SEEN_LIMIT) seen.delete(seen.keys().next().value);
        events.push(event);
      }
      events.sort((a, b) => a.at - b.at);
      if (events.length > QUEUE_LIMIT) events = events.slice(events.length - QUEUE_LIMIT);
    },
    next(now) {
      while (events.length) {
        const event = events.shift();
        if (fresh(event, now)) return event;
      }
      return null;
    },
    clear() {
      events = [];
    },
    size() {
      return events.length;
    },
  };
}
