// What a page's scripts leave behind after a dispose(): listeners on the window,
// the document, the elements still in it and other targets, observers still
// connected, intervals and timeouts still pending, animation frames still
// asked for. One counter for every dispose test: in a page, pass
// watchLeftovers as openPage's `prepare`; window.__leftovers.start() begins
// counting and .report() tells what is left. Under node, countLeftovers(scope,
// targets) counts the listeners of the given targets (a fake document, a
// window made of an EventTarget) with the timers and frames of scope.
export function watchLeftovers(page) {
  return page.addInitScript(countLeftovers);
}

// One function with nothing from outside, so that a page's init script carries it.
export function countLeftovers(scope = window, targets = null) {
  let on = false;
  const listeners = [];
  const observers = new Set();
  const timers = new Map();
  const frames = new Set();
  const undo = [];
  const name = (t) => {
    if (t === scope.window) return 'window';
    if (t === scope.document) return 'document';
    return `${t.localName ?? 'target'}${t.id ? `#${t.id}` : ''}`;
  };
  const capture = (o) => (typeof o === 'boolean' ? o : Boolean(o?.capture));
  const at = (target, type, f, o) => listeners.findIndex((l) => l.target === target && l.type === type && l.f === f && l.capture === capture(o));
  // Replaces holder[key] by wrap(the old one), to be put back by stop().
  const patch = (holder, key, wrap) => {
    const own = Object.hasOwn(holder, key);
    const old = holder[key];
    holder[key] = wrap(old);
    undo.push(() => (own ? (holder[key] = old) : delete holder[key]));
  };
  for (const holder of targets ?? [scope.EventTarget.prototype]) {
    patch(holder, 'addEventListener', (add) =>
      function (type, f, o) {
        if (on && f && at(this, type, f, o) < 0) listeners.push({ target: this, type, f, capture: capture(o) });
        return add.call(this, type, f, o);
      });
    patch(holder, 'removeEventListener', (remove) =>
      function (type, f, o) {
        const i = at(this, type, f, o);
        if (i >= 0) listeners.splice(i, 1);
        return remove.call(this, type, f, o);
      });
  }
  for (const Observer of [scope.ResizeObserver, scope.MutationObserver, scope.IntersectionObserver]) {
    if (!Observer) continue;
    patch(Observer.prototype, 'observe', (observe) =>
      function (...args) {
        if (on) observers.add(this);
        return observe.apply(this, args);
      });
    patch(Observer.prototype, 'disconnect', (disconnect) =>
      function () {
        observers.delete(this);
        return disconnect.call(this);
      });
  }
  for (const [set, clear, kind] of [['setInterval', 'clearInterval', 'interval'], ['setTimeout', 'clearTimeout', 'timeout']]) {
    if (typeof scope[set] !== 'function') continue;
    const stop = scope[clear];
    patch(scope, set, (start) =>
      function (f, ms, ...rest) {
        if (!on || typeof f !== 'function') return start.call(scope, f, ms, ...rest);
        const id = start.call(
          scope,
          (...a) => {
            if (kind === 'timeout') timers.delete(id);
            f(...a);
          },
          ms,
          ...rest,
        );
        timers.set(id, `${kind} ${ms}`);
        return id;
      });
    patch(scope, clear, () =>
      function (id) {
        timers.delete(id);
        return stop.call(scope, id);
      });
  }
  if (typeof scope.requestAnimationFrame === 'function') {
    const cancel = scope.cancelAnimationFrame;
    patch(scope, 'requestAnimationFrame', (ask) =>
      function (f) {
        if (!on) return ask.call(scope, f);
        const id = ask.call(scope, (...a) => {
          frames.delete(id);
          f(...a);
        });
        frames.add(id);
        return id;
      });
    patch(scope, 'cancelAnimationFrame', () =>
      function (id) {
        frames.delete(id);
        return cancel.call(scope, id);
      });
  }
  // A listener counts while its target can still hear: the window, the
  // document, an element in the page, or a target that is no node at all.
  const hears = (t) => t === scope.window || t === scope.document || t.isConnected === true || !('isConnected' in t);
  const counter = {
    start() {
      on = true;
    },
    report() {
      return { listeners: listeners.filter((l) => hears(l.target)).map((l) => `${name(l.target)} ${l.type}`), observers: observers.size, timers: [...timers.values()], frames: frames.size };
    },
    // Puts back what it replaced (under node, where the targets outlive the test).
    stop() {
      on = false;
      for (const put of undo.splice(0).reverse()) put();
    },
  };
  scope.__leftovers = counter;
  return counter;
}
