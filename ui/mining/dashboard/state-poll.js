// The poll of mining_state. Polls may overlap while the bridge is slow; an
// older answer never replaces a newer one.

// invoke: the bridge. show(state): a reply that is an object; failed(): a
// failed call, or a reply that is none. Returns poll(), which resolves once its answer is handled.
export function createStatePoll(invoke, { show, failed }) {
  let sent = 0;
  let shown = 0;
  return async function poll() {
    sent += 1;
    const number = sent;
    let state;
    try {
      state = await invoke('mining_state');
    } catch {
      if (number > shown) failed();
      return;
    }
    if (number <= shown) return;
    shown = number;
    if (!state || typeof state !== 'object') {
      failed();
      return;
    }
    show(state);
  };
}
