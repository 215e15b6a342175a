// What a page's scripts leave behind after a dispose(): listeners on the window,
// the document and the elements still in it, observers still connected, intervals
// and timeouts still pending. Pass as openPage's `prepare`; in the page,
// window.__leftovers.start() begins counting and .report() lists what is left.
export function watchLeftovers(page) {
  return page.addInitScript(() => {
    let on = false;
    const listeners = [];
    const observers = new Set();
    const timers = new Map();
    const name = (t) => (t === window ? 'window' : t === document ? 'document' : `${t.localName}${t.id ? `#${t.id}` : ''}`);
    const { addEventListener: add, removeEventListener: remove } = EventTarget.prototype;
    const capture = (o) => (typeof o === 'boolean' ? o : Boolean(o?.capture));
    EventTarget.prototype.addEventListener = function (type, f, o) {
      if (on && f) listeners.push({ target: this, type, f, capture: capture(o) });
      return add.call(this, type, f, o);
    };
    EventTarget.prototype.removeEventListener = function (type, f, o) {
      const i = listeners.findIndex((l) => l.target === this && l.type === type && l.f === f && l.capture === capture(o));
      if (i >= 0) listeners.splice(i, 1);
      return remove.call(this, type, f, o);
    };
    for (const Observer of [ResizeObserver, MutationObserver]) {
      const { observe, disconnect } = Observer.prototype;
      Observer.prototype.observe = function (...args) {
        if (on) observers.add(this);
        return observe.apply(this, args);
      };
      Observer.prototype.disconnect = function () {
        observers.delete(this);
        return disconnect.call(this);
      };
    }
    for (const [set, clear, kind] of [['setInterval', 'clearInterval', 'interval'], ['setTimeout', 'clearTimeout', 'timeout']]) {
      const start = window[set];
      const stop = window[clear];
      window[set] = function (f, ms, ...rest) {
        if (!on || typeof f !== 'function') return start.call(window, f, ms, ...rest);
        const id = start.call(
          window,
          (...a) => {
            if (kind === 'timeout') timers.delete(id);
            f(...a);
          },
          ms,
          ...rest,
        );
        timers.set(id, `${kind} ${ms}`);
        return id;
      };
      window[clear] = function (id) {
        timers.delete(id);
        return stop.call(window, id);
      };
    }
    window.__leftovers = {
      start() {
        on = true;
      },
      report() {
        const live = listeners.filter((l) => l.target === window || l.target === document || l.target.isConnected).map((l) => `${name(l.target)} ${l.type}`);
        return { listeners: live, observers: observers.size, timers: [...timers.values()] };
      },
    };
  });
}
