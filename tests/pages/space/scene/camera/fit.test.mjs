// The fit of the Sun–Earth pair: into the whole window by the narrower field,
// or into a free rectangle by whichever of its sides is the tighter; and the
// nearest a body may come before it leaves the free rectangle.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { fittedRadius, halfField, nearestRadius, overviewExtent, overviewRadius, pairRadius, pairShape } from '../../../../../ui/space/scene/camera/fit.js';
import { sphereOutline } from '../../../testing/sphere_outline.mjs';

const close = (a, b, what) => assert.ok(Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(b)), `${what}: ${a} vs ${b}`);
const T = Math.tan((19 * Math.PI) / 180);
const area = (left, top, right, bottom, width = 1200, height = 800) => ({ left, top, right, bottom, width, height });

test('the pair fills no more than the free rectangle, by its tighter side', () => {
  const { across, up } = overviewExtent(1.25, 1);
  close(across, 10.608 / 2 + 2.75, 'across');
  close(up, 2.75, 'up');
  const cases = [
    // [what, area, the side that decides]
    ['the whole window: across decides', area(0, 0, 1200, 800), (across * 800) / (1200 * T)],
    ['a narrow column: across decides', area(340, 100, 840, 700), (across * 800) / (500 * T)],
    ['a low strip: up decides', area(0, 421, 1600, 572, 1600, 900), (up * 900) / (151 * T)],
  ];
  for (const [what, a, expected] of cases) {
    close(fittedRadius(38, across, up, a), expected, what);
    close(pairRadius(38, 1.5, a, 1.25, 1), expected, `${what} (pairRadius)`);
  }
});

test('a smaller free rectangle never brings the pair nearer', () => {
  const rects = [area(0, 0, 1200, 800), area(300, 0, 1200, 800), area(300, 90, 900, 800), area(300, 90, 900, 450), area(400, 200, 700, 450)];
  const radii = rects.map((a) => pairRadius(38, 1.5, a));
  for (let i = 1; i < radii.length; i += 1) assert.ok(radii[i] >= radii[i - 1], `${JSON.stringify(rects[i])}: ${radii[i]} < ${radii[i - 1]}`);
});

test('without a free area the pair fills the whole window by the narrower field', () => {
  const extent = overviewExtent().across;
  const cases = [
    [1.5, extent / Math.sin((19 * Math.PI) / 180)],
    [0.5, extent / Math.sin(Math.atan(T * 0.5))],
    [0, extent / Math.sin((19 * Math.PI) / 180)],
    [NaN, extent / Math.sin((19 * Math.PI) / 180)],
  ];
  for (const [aspect, expected] of cases) {
    close(pairRadius(38, aspect, null), expected, `aspect ${aspect}`);
    close(overviewRadius(38, aspect, false), expected, `overview, aspect ${aspect}`);
  }
  close(halfField(38, 0.5), Math.atan(T * 0.5), 'portrait half field');
  assert.equal(overviewRadius(38, 1.5, true), 90000);
  close(pairShape(), overviewExtent().across / overviewExtent().up, 'shape');
  assert.ok(pairShape() > 2.5, 'the pair is wide');
});

test('from the nearest distance a sphere touches the free rectangle from inside, and nearer it leaves it', () => {
  const sun = [new THREE.Vector3(-5.304, 0, 0), 1.25];
  const earth = [new THREE.Vector3(5.304, 0, 0), 1];
  const cases = [
    // [what, area (null: the whole 1200 x 800 window), azimuth, polar, sphere]
    ['the Sun, the whole window', null, 0, 1.2, sun],
    ['the Earth, a column right of the panels', area(340, 100, 840, 700), 0, 1.2, earth],
    ['the Sun, a low strip', area(0, 421, 1600, 572, 1600, 900), 0, 1.2, sun],
    ['the Earth off the ecliptic, the view turned', area(300, 90, 900, 600), 1, 0.6, [new THREE.Vector3(5.304, 0.3, -0.5), 1]],
    ['the Earth in front, looking along the pair', area(300, 90, 900, 600), Math.PI / 2 - 0.1, 1.5, earth],
    ['the Sun behind, looking along the pair', area(300, 90, 900, 600), Math.PI / 2 - 0.1, 1.5, sun],
  ];
  for (const [what, a, azimuth, polar, [offset, radius]] of cases) {
    const width = a?.width ?? 1200;
    const height = a?.height ?? 800;
    const free = a ?? area(0, 0, 1200, 800);
    const camera = new THREE.PerspectiveCamera(38, width / height, 0.01, 500);
    // The view's axis through the free area's middle, as the camera's view offset puts it.
    camera.setViewOffset(width, height, width / 2 - (free.left + free.right) / 2, height / 2 - (free.top + free.bottom) / 2, width, height);
    const nearest = nearestRadius(38, width / height, a, azimuth, polar, offset, radius);
    const outline = (distance) => {
      camera.position.set(Math.sin(polar) * Math.sin(azimuth), Math.cos(polar), Math.sin(polar) * Math.cos(azimuth)).multiplyScalar(distance);
      camera.lookAt(0, 0, 0);
      const o = sphereOutline(camera, offset, radius, width, height);
      // How far the outline stays inside each side (negative: out).
      return Math.min(o.left - free.left, free.right - o.right, o.top - free.top, free.bottom - o.bottom);
    };
    const at = outline(nearest);
    assert.ok(at >= -0.01 && at <= 0.05, `${what}: ${at} px inside at ${nearest}`);
    assert.ok(outline(0.99 * nearest) < -0.2, `${what}: still inside nearer than ${nearest}`);
  }
});
