// Zoom and its limits: the wheel's step on a distance, the overview's step as
// a factor of its fitted distance, and the storm and frame views.
import test from 'node:test';
import assert from 'node:assert/strict';
import { frameRadius, innerFactor, stormRadius, zoomFactor, zoomRadius, zoomedRadius } from '../../../../../ui/space/scene/camera/zoom.js';

const close = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b)), `${what}: ${a} vs ${b}`);

test('a wheel step multiplies the distance by e^(0.001 delta), off the body and inside the scene', () => {
  const cases = [
    // [radius, delta, body radius, physical, expected]
    [10, 500, 1, false, 10 * Math.exp(0.5)],
    [10, -100, null, false, 10 * Math.exp(-0.1)],
    [10, 1e6, 1, false, 70],
    [10, 1e6, 1, true, 3000000],
    [10, -1e6, 1, false, 1.12],
    [10, -1e6, null, false, 0.12],
    [10, -1e6, 100, true, 103],
    [10, -1e6, null, true, 0.001],
    [10, NaN, 1, false, 10],
  ];
  for (const [radius, delta, body, physical, expected] of cases) close(zoomRadius(radius, delta, body, physical), expected, `${radius} by ${delta}`);
});

test('the overview zooms as a factor of its fit, so the fit can change under it', () => {
  const cases = [
    // [factor, delta, fit, expected factor]
    [1, 100, 30, Math.exp(0.1)],
    [1, -100, 30, Math.exp(-0.1)],
    [Math.exp(0.1), 200, 30, Math.exp(0.3)],
    // The far limit of 70 bounds the distance, not the factor alone.
    [2, 1000, 30, 70 / 30],
    [1, 100, 0, 1],
    [NaN, 100, 30, Math.exp(0.1)],
  ];
  for (const [factor, delta, fit, expected] of cases) close(zoomFactor(factor, delta, fit, false), expected, `${factor} by ${delta} at ${fit}`);
  // Steps outward in any number and order leave the distance at or beyond the fit.
  let factor = 1;
  for (const delta of [100, 100, 600, -100, 100, 1200, -600]) {
    factor = zoomFactor(factor, delta, 25, false);
    assert.ok(factor >= 1, `after ${delta}: ${factor}`);
  }
  close(zoomedRadius(30, 1.5, false), 45, 'fit times factor');
  close(zoomedRadius(60, 2, false), 70, 'the far limit');
  close(zoomedRadius(30, -1, false), 30, 'a bad factor counts as 1');
});

test('wheeling in on the overview stops at its inner limit', () => {
  const cases = [
    // [factor, delta, fit, inner limit, expected factor]
    [1, -100, 30, 0.8, Math.exp(-0.1)],
    [0.85, -100, 30, 0.8, 0.8],
    [0.8, -100, 30, 0.8, 0.8],
    // Nearer than the limit (the view was turned): a step starts from the limit.
    [0.5, -100, 30, 0.8, 0.8],
    [0.5, 100, 30, 0.8, 0.8 * Math.exp(0.1)],
    // Without a limit the scene's own floor of 0.12 holds.
    [1, -1e6, 30, 0, 0.12 / 30],
    [1, -1e6, 30, NaN, 0.12 / 30],
  ];
  for (const [factor, delta, fit, inner, expected] of cases) close(zoomFactor(factor, delta, fit, false, inner), expected, `${factor} by ${delta} to ${inner}`);
  // Sixty steps inward, as a person wheels, end at the limit.
  let factor = 1;
  for (let i = 0; i < 60; i += 1) factor = zoomFactor(factor, -100, 25, false, 0.81);
  close(factor, 0.81, 'after 60 steps in');
  const limits = [
    // [nearest distance, fit, expected limit]
    [20, 25, 0.8],
    [30, 25, 1],
    [0, 25, 0],
    [NaN, 25, 0],
    [20, 0, 0],
  ];
  for (const [nearest, fit, expected] of limits) close(innerFactor(nearest, fit), expected, `${nearest} at ${fit}`);
});

test('the storm view: 3.8 at G0, extent × (8.8 + 0.1 G) above it; frames within 1 and the far limit', () => {
  const cases = [
    [stormRadius(0, 5), 3.8],
    [stormRadius(5, 1), 9.3],
    [stormRadius(5, 0.2), 3.8],
    [stormRadius(3, NaN), 3.8],
    [frameRadius(100, false), 70],
    [frameRadius(0.1, false), 1],
    [frameRadius(2, false), 5.6],
    [frameRadius(2e6, true), 3000000],
  ];
  for (const [got, expected] of cases) close(got, expected, `${got}`);
});
