// The poll of the service's "/api/network-activity": every POLL_MS after a
// valid reply, RETRY_MS after a failure, one request at a time, each ended
// after REQUEST_LIMIT_MS. The caller's frames drive it; it keeps no timer.

export const POLL_MS = 5000;
export const RETRY_MS = 15000;
export const REQUEST_LIMIT_MS = 8000;

export function activityUrl(origin, cursor) {
  const base = `${origin}/api/network-activity`;
  return cursor === null ? base : `${base}?since=${encodeURIComponent(String(cursor))}`;
}

// A valid reply: an object with a finite "through" and an "events" list.
export function readActivity(body) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  if (typeof body.through !== 'number' || !Number.isFinite(body.through) || !Array.isArray(body.events)) return null;
  return { through: body.through, events: body.events };
}

// env: { origin, fetch, now, setTimeout, clearTimeout }. received(events):
// the events of each valid reply. tick(now) sends the next request when it is due.
export function createActivityPoll(env, received) {
  let cursor = null;
  let nextPollAt = 0;
  let requesting = false;

  async function request() {
    requesting = true;
    nextPollAt = env.now() + POLL_MS;
    const controller = new AbortController();
    const timer = env.setTimeout(() => controller.abort(), REQUEST_LIMIT_MS);
    try {
      const response = await env.fetch(activityUrl(env.origin, cursor), {
        credentials: 'omit',
        cache: 'no-store',
        signal: controller.signal,
      });
      if (!response.ok) throw new Error('activity request failed');
      const reply = readActivity(await response.json());
      if (!reply) throw new Error('activity reply malformed');
      cursor = reply.through;
      received(reply.events);
    } catch {
      nextPollAt = env.now() + RETRY_MS;
    } finally {
      env.clearTimeout(timer);
      requesting = false;
    }
  }

  return {
    tick(now) {
      if (!requesting && now >= nextPollAt && env.origin && env.fetch) request();
    },
  };
}
