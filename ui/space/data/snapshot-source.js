// The space view's one source of snapshots: it alone polls solar_state, keeps
// the last reply, cuts it to the displayed time and sends the cut snapshot as
// "cv-solar-data" when its owner (selected-snapshot.js) asks. It touches no
// page: the caller gives it the invoke function, the visibility test and the clock.
import { own } from '../../shared/guards.js';
import { SOLAR_DATA, send } from '../../shared/events.js';
import { atTime } from './solar-history.js';

export const POLL_MS = 10000;
export const FAILED = 'Native fetch unavailable';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A failed call keeps the data but counts every feed as not fresh.
export function failedSnapshot(snapshot) {
  const feeds = {};
  const source = own(snapshot, 'feeds');
  if (source !== null && typeof source === 'object') {
    for (const key of Object.keys(source)) {
      const entry = source[key];
      feeds[key] = entry !== null && typeof entry === 'object' ? { ...entry, error: FAILED } : { data: null, error: FAILED };
    }
  }
  return { ...snapshot, feeds };
}

const usableReply = (reply) => isObject(reply) && isObject(own(reply, 'feeds'));

// invoke: returns the bridge's invoke function, or null outside the program.
// visible: whether the page is shown to the user. changed(usable): after every
// poll, usable telling whether the reply replaced the snapshot. clock: the
// setInterval and clearInterval to poll by. publish: where cut snapshots go.
export function createSnapshotSource({
  invoke,
  visible = () => true,
  changed = () => {},
  clock = globalThis,
  publish = (selected) => send(SOLAR_DATA, selected),
}) {
  let snapshot = { feeds: {} };
  let active = false;
  let busy = false;
  let timer = null;

  async function poll() {
    const call = invoke();
    if (!active || !visible() || busy || call === null) return;
    busy = true;
    let usable = false;
    try {
      const reply = await call('solar_state', { active: true });
      usable = usableReply(reply);
      snapshot = usable ? reply : failedSnapshot(snapshot);
    } catch {
      snapshot = failedSnapshot(snapshot);
    } finally {
      busy = false;
    }
    changed(usable);
  }

  // Polls at once and every POLL_MS while active; returns whether it changed.
  function setActive(on) {
    if (on === active) return false;
    active = on;
    if (on) {
      poll();
      timer = clock.setInterval(poll, POLL_MS);
    } else {
      clock.clearInterval(timer);
      timer = null;
      // Lets the feed engine stop fetching for a hidden view.
      const call = invoke();
      if (call !== null) Promise.resolve(call('solar_state', { active: false })).catch(() => {});
    }
    return true;
  }

  // The snapshot at `time`: the last reply's, or that of `standIn` (a bundled
  // storm's) when one replaces the live feeds.
  function select({ time, live, standIn = null, illustrativeCmes }) {
    const selected = atTime(standIn ?? snapshot, time, live);
    selected.illustrativeCmes = illustrativeCmes;
    return selected;
  }

  return {
    poll,
    setActive,
    select,
    publish: (selected) => publish(selected),
    active: () => active,
    snapshot: () => snapshot,
  };
}
