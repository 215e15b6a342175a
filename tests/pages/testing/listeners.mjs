// Listener counts for the tests of dispose(): the listeners a part added to
// a target and has not removed, as "type" per listener.

// Watches target's addEventListener and removeEventListener from now on.
export function watchListeners(target) {
  const live = [];
  const add = target.addEventListener.bind(target);
  const remove = target.removeEventListener.bind(target);
  const capture = (options) => (typeof options === 'boolean' ? options : Boolean(options?.capture));
  target.addEventListener = (type, handler, options) => {
    if (!live.some((l) => l.type === type && l.handler === handler && l.capture === capture(options))) live.push({ type, handler, capture: capture(options) });
    add(type, handler, options);
  };
  target.removeEventListener = (type, handler, options) => {
    const at = live.findIndex((l) => l.type === type && l.handler === handler && l.capture === capture(options));
    if (at >= 0) live.splice(at, 1);
    remove(type, handler, options);
  };
  return {
    live: () => live.map((l) => l.type),
    stop() {
      delete target.addEventListener;
      delete target.removeEventListener;
    },
  };
}
