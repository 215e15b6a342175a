// The analytical ephemeris against astropy's built-in one, 1900 to 2100.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { ephemeris } from '../../../../ui/space/data/science.js';

const script = fileURLToPath(new URL('../../astropy_directions.py', import.meta.url));

test('geocentric directions of the Moon and planets agree with astropy within 0.03°', () => {
  const start = Date.UTC(1900, 0, 1) / 1000;
  const span = Date.UTC(2100, 0, 1) / 1000 - start;
  // 40 times spread over two centuries, off the hour so no grid hides an error.
  const times = Array.from({ length: 40 }, (_, i) => Math.round(start + (span * (i + 0.37)) / 40));
  const run = spawnSync('/usr/bin/python3', [script], { input: JSON.stringify(times), encoding: 'utf8', maxBuffer: 1 << 24 });
  assert.equal(run.status, 0, run.stderr);
  const reference = JSON.parse(run.stdout);
  let worst = 0;
  times.forEach((t, i) => {
    const { positions } = ephemeris(t, { apparent: true });
    for (const [body, directions] of Object.entries(reference)) {
      const v = positions[body].map((c, k) => c - positions.earth[k]);
      const length = Math.hypot(...v);
      const cosine = v.reduce((sum, c, k) => sum + (c / length) * directions[i][k], 0);
      const degrees = Math.acos(Math.min(1, cosine)) * 180 / Math.PI;
      worst = Math.max(worst, degrees);
      assert.ok(degrees < 0.03, `${body} at ${new Date(t * 1000).toISOString()}: ${degrees.toFixed(4)}°`);
    }
  });
  assert.ok(worst > 0, 'the two ephemerides are independent');
});
