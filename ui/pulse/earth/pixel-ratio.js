// The scene's drawing resolution: the device pixel ratio, up to the quality's
// limit. A balanced page that keeps missing its frame rate steps it down, and
// steps it back up only after a long run of full frame rates; a level that
// proved too slow twice stays off until the quality is chosen again, so the
// resolution cannot swing to and fro.

const LIMITS = { low: 1, balanced: 2, ultra: 3 };
const STEP = 0.5;
// Reports come every 2 s: 6 s under 70 % of the cap, 30 s at 95 % of it.
const SLOW = 0.7;
const SLOW_REPORTS = 3;
const FAST = 0.95;
const FAST_REPORTS = 15;
const DROPS_KEPT = 2;

export function pixelRatioLimit(quality) {
  return LIMITS[quality] ?? LIMITS.balanced;
}

// The levels from the ceiling down to 1, STEP apart.
function levelsUnder(ceiling) {
  const levels = [ceiling];
  while (levels[levels.length - 1] > 1) levels.push(Math.max(1, levels[levels.length - 1] - STEP));
  return levels;
}

export function createPixelRatio({ device = 1, quality = 'balanced' } = {}) {
  let levels;
  let at;
  let governed;
  let slow;
  let fast;
  let drops;

  // A new device ratio or quality starts again from the top.
  function choose(next) {
    device = Number.isFinite(next.device) && next.device > 0 ? next.device : 1;
    quality = next.quality ?? quality;
    levels = levelsUnder(Math.max(1, Math.min(device, pixelRatioLimit(quality))));
    at = 0;
    governed = quality === 'balanced';
    slow = 0;
    fast = 0;
    drops = levels.map(() => 0);
  }
  choose({ device, quality });

  return {
    get ratio() {
      return levels[at];
    },
    // At its lowest: only then may the frame cap itself come down.
    get lowest() {
      return at === levels.length - 1;
    },
    choose,
    // One report of frames per second against the cap the loop ran at; the ratio to draw at.
    measure(fps, { cap, mining }) {
      if (!governed || mining) {
        slow = 0;
        fast = 0;
        return levels[at];
      }
      if (fps < SLOW * cap) {
        fast = 0;
        slow += 1;
        if (slow >= SLOW_REPORTS && at < levels.length - 1) {
          drops[at] += 1;
          at += 1;
          slow = 0;
        }
      } else if (fps >= FAST * cap) {
        slow = 0;
        fast += 1;
        if (fast >= FAST_REPORTS && at > 0) {
          fast = 0;
          if (drops[at - 1] < DROPS_KEPT) at -= 1;
        }
      } else {
        slow = 0;
        fast = 0;
      }
      return levels[at];
    },
  };
}
