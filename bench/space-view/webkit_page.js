// Page side of the WebKitGTK leg, run once in the Pulse view through the test
// probe: it hands the space view a snapshot as the dashboard would, turns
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

  // The program's own feeds are not the fixture: the dashboard's events stop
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
    // Starts timing the page's drawn frames for ms; result() is null until
    // done. A frame the page's cap skips draws nothing (the renderer clears
    // once per drawing), so it is not a frame.
    frames(ms) {
      result = null;
      const canvas = document.querySelector('#space canvas');
      const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
      let draws = 0;
      const clear = gl.clear;
      gl.clear = function (bits) {
        draws += 1;
        return clear.call(this, bits);
      };
      const intervals = [];
      let last = 0;
      let seen = 0;
      const scriptBefore = scriptMs;
      const end = performance.now() + ms;
      // Each frame finished on the GPU before the next counts.
      function tick(now) {
        gl.finish();
        if (draws !== seen) {
          seen = draws;
          if (last) intervals.push(now - last);
          last = now;
        }
        if (now < end) raf(tick);
        else {
          delete gl.clear;
          result = { intervals, scriptMs: scriptMs - scriptBefore };
        }
      }
      raf(tick);
    },
    result: () => result,
  };
})();
