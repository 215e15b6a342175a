// Page side of both legs: times the page's drawn frames for `ms` and resolves
// with the intervals (ms). Each frame is finished on the GPU before the next
// counts; a frame the page's cap skips draws nothing (the renderer clears once
// per drawing), so it is not a frame. `raf` is the page's own
// requestAnimationFrame, so that the timer's callbacks are not the page's.
window.cvDrawnFrames = (ms, raf = window.requestAnimationFrame.bind(window)) =>
  new Promise((resolve) => {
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
    const end = performance.now() + ms;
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
        resolve(intervals);
      }
    }
    raf(tick);
  });
