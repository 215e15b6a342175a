// Page side of the WebKitGTK leg, run once in the Pulse view through the test
// probe: it hands the space view a snapshot as its selected snapshot would, turns
// every layer on, and times frames with requestAnimationFrame.
window.cvBench = (() => {
  const raf = window.requestAnimationFrame.bind(window);
  const ours = new WeakSet();
  let snapshot = null;
  let timer = null;
  let scriptMs = 0;
  let result = null;
  const switched = [];

  // WebKit has no script-time counter a page can read: the page's frame
  // callbacks are timed instead, which is where its per-frame script runs.
  window.requestAnimationFrame = (callback) =>
    raf((now) => {
      const start = performance.now();
      try {
        callback(now);
      } finally {
        scriptMs += performance.now() - start;
      }
    });

  // The program's own feeds are not the fixture: their "cv-solar-data" stops
  // here, before the page's listeners, so that the scene keeps the snapshot.
  window.addEventListener(
    'cv-solar-data',
    (event) => {
      if (!ours.has(event)) event.stopImmediatePropagation();
    },
    { capture: true },
  );

  // The snapshot with its time and checks shifted to now, as a fresh poll.
  function send() {
    if (snapshot === null) return;
    const shift = Date.now() / 1000 - snapshot.selectedTime;
    const detail = structuredClone(snapshot);
    detail.selectedTime += shift;
    for (const entry of Object.values(detail.feeds)) entry.checked += shift;
    const event = new CustomEvent('cv-solar-data', { detail });
    ours.add(event);
    window.dispatchEvent(event);
  }

  return {
    // True when an event that is not ours stops before a listener on window.
    blocks() {
      let seen = false;
      const listener = () => {
        seen = true;
      };
      window.addEventListener('cv-solar-data', listener);
      window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: null }));
      window.removeEventListener('cv-solar-data', listener);
      return !seen;
    },
    // Sends s (null stops) now and every 10 s.
    feed(s) {
      clearInterval(timer);
      timer = null;
      snapshot = s;
      if (s === null) return;
      send();
      timer = setInterval(send, 10000);
    },
    // Every layer checkbox on (true) or the ones turned on back off (false).
    layers(on) {
      const change = (box, checked) => {
        box.checked = checked;
        box.dispatchEvent(new Event('change', { bubbles: true }));
      };
      if (on) {
        for (const box of document.querySelectorAll('.space-layers input[type="checkbox"]')) {
          if (box.checked) continue;
          change(box, true);
          switched.push(box);
        }
      } else while (switched.length) change(switched.pop(), false);
    },
    // Starts timing the page's drawn frames for ms (frame_timer.js);
    // result() is null until done.
    frames(ms) {
      result = null;
      const scriptBefore = scriptMs;
      window.cvDrawnFrames(ms, raf).then((intervals) => {
        result = { intervals, scriptMs: scriptMs - scriptBefore };
      });
    },
    result: () => result,
  };
})();
