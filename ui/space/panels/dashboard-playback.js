// The dashboard's displayed time: live, a chosen moment, or Play stepping a
// chosen moment forward at a rate until the storm's end or the present.
import { WEEK } from './dashboard-lines.js';

const PLAY_STEP_MS = 250;
const nowSeconds = () => Date.now() / 1000;

// storms: the storm choice (its range). running(): whether the view is shown
// and visible, else Play stops. changed(): the displayed time moved.
// playingChanged(playing): Play started or stopped.
export function createPlayback({ storms, running, changed, playingChanged }) {
  let live = true;
  let chosen = nowSeconds();
  let playing = false;
  let rate = 120;
  let timer = null;
  let lastStep = 0;

  const selectedTime = () => (live ? nowSeconds() : chosen);

  function stop() {
    playing = false;
    clearInterval(timer);
    timer = null;
    playingChanged(false);
  }

  function choose(time) {
    live = false;
    chosen = time;
  }

  function step() {
    const now = performance.now();
    const elapsed = Math.max(0, (now - lastStep) / 1000);
    lastStep = now;
    if (!playing) return;
    if (!running()) {
      stop();
      changed();
      return;
    }
    chosen += elapsed * rate;
    const range = storms.range(live);
    if (range && chosen >= range.end) {
      chosen = range.end;
      stop();
    } else if (!range && chosen >= nowSeconds()) {
      live = true;
      stop();
    }
    changed();
  }

  // Play from a week back when live or at the present; a second press pauses.
  function togglePlay() {
    if (playing) {
      stop();
      changed();
      return;
    }
    const now = nowSeconds();
    if (live || Math.abs(chosen - now) <= 1) choose(now - WEEK);
    playing = true;
    playingChanged(true);
    lastStep = performance.now();
    timer = setInterval(step, PLAY_STEP_MS);
    changed();
  }

  return {
    selectedTime,
    live: () => live,
    chosen: () => chosen,
    togglePlay,
    setRate: (value) => {
      rate = value;
    },
    goLive() {
      stop();
      live = true;
      changed();
    },
    // A moment picked by the user or another module: playing stops there.
    show(time) {
      stop();
      choose(time);
      changed();
    },
    // The slider's moment: Play goes on from it.
    seek(time) {
      choose(time);
      changed();
    },
  };
}
