// Timers of a page that only serve what is on screen: they run while the
// document is in view and stop while it is hidden, so that a hidden section
// costs no wake-ups; coming back into view catches up at once.

// Calls run every periodMs while the document is in view, and once at once
// each time it comes back into view. Returns a function that stops it.
export function everyWhileInView(run, periodMs, { doc = document, win = window } = {}) {
  let timer = null;
  const follow = () => {
    if (doc.visibilityState === 'hidden') {
      if (timer !== null) win.clearInterval(timer);
      timer = null;
      return false;
    }
    if (timer !== null) return false;
    timer = win.setInterval(run, periodMs);
    return true;
  };
  const changed = () => {
    if (follow()) run();
  };
  doc.addEventListener('visibilitychange', changed);
  follow();
  return () => {
    doc.removeEventListener('visibilitychange', changed);
    if (timer !== null) win.clearInterval(timer);
    timer = null;
  };
}
