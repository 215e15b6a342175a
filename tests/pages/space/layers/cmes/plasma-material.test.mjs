// The eruption plumes' one ribbon buffer: every slot's ribbons in a plain
// geometry, drawn up to the slots in use, every other ribbon at low quality.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createPlasmaGeometry, plasmaRanges, RIBBONS, SEGMENT_LEVELS, SEGMENTS, SLOT_INDICES } from '../../../../../ui/space/layers/cmes/plasma-material.js';
import { ribbonSeeds } from '../../../../../ui/space/layers/cmes/plasma-style.js';
import { MAX_ERUPTIONS } from '../../../../../ui/space/layers/cmes/eruption-data.js';

globalThis.window ??= new EventTarget();
const { createSolarEruptions } = await import('../../../../../ui/space/layers/cmes/eruptions.js');
const { makeFrame } = await import('../../../../../ui/space/base/frame.js');

const T = 1_750_000_000;

test('the plume buffer: per slot 72 ribbons with their seeds at two levels of detail, a slot drawing only its own vertices', () => {
  const geometry = createPlasmaGeometry(MAX_ERUPTIONS);
  const { ribbon, slot, strip } = geometry.attributes;
  const index = geometry.index.array;
  assert.equal(geometry.isInstancedBufferGeometry, undefined);
  assert.deepEqual(SEGMENT_LEVELS, [SEGMENTS, 16]);
  assert.equal(SLOT_INDICES, RIBBONS * SEGMENTS * 6);
  let vertexBase = 0;
  let indexBase = 0;
  SEGMENT_LEVELS.forEach((segments, level) => {
    const perRibbon = (segments + 1) * 2;
    for (const [s, r] of [[0, 0], [3, 40], [7, 71]]) {
      const first = vertexBase + (s * RIBBONS + r) * perRibbon;
      for (const v of [first, first + perRibbon - 1]) {
        assert.deepEqual([...ribbon.array.slice(v * 4, v * 4 + 4)], [...Float32Array.from(ribbonSeeds(r))], `seeds of ${s}/${r}`);
        assert.equal(slot.array[v], s);
      }
      assert.deepEqual([strip.getX(first), strip.getY(first), strip.getX(first + perRibbon - 1), strip.getY(first + perRibbon - 1)], [0, -1, 1, 1]);
    }
    // Each half of a level's index holds, slot by slot, the even (then the odd) ribbons.
    const half = (RIBBONS * segments * 6) / 2;
    assert.deepEqual(plasmaRanges(MAX_ERUPTIONS, 3, false, level), [[indexBase, 3 * half], [indexBase + MAX_ERUPTIONS * half, 3 * half]]);
    assert.deepEqual(plasmaRanges(MAX_ERUPTIONS, 3, true, level), [[indexBase, 3 * half]]);
    assert.deepEqual(plasmaRanges(MAX_ERUPTIONS, MAX_ERUPTIONS, false, level), [[indexBase, 2 * MAX_ERUPTIONS * half]], 'all slots in one range');
    const ribbonOf = (v) => Math.floor((v - vertexBase) / perRibbon) % RIBBONS;
    for (let h = 0; h < 2; h += 1)
      for (let s = 0; s < MAX_ERUPTIONS; s += 1)
        for (let k = indexBase + (h * MAX_ERUPTIONS + s) * half; k < indexBase + (h * MAX_ERUPTIONS + s + 1) * half; k += 1)
          if (index[k] < vertexBase || slot.array[index[k]] !== s || ribbonOf(index[k]) % 2 !== h) assert.fail(`level ${level}: index ${k} leaves slot ${s}, half ${h}`);
    vertexBase += MAX_ERUPTIONS * RIBBONS * perRibbon;
    indexBase += MAX_ERUPTIONS * 2 * half;
  });
  assert.equal(geometry.attributes.position.count, vertexBase);
  assert.equal(geometry.index.count, indexBase);
  assert.equal(new Set(index).size, vertexBase, 'every vertex drawn once at its level');
});

const eruption = (i) => ({ id: `E${i}`, start: T - 60, referenceTime: T + 600, updated: T - 50, speed: 900, longitude: 10 * i - 30, latitude: 5, halfAngle: 40 });
const snapshot = (count) => ({
  selectedTime: T,
  illustrativeCmes: true,
  feeds: { cme: { data: Array.from({ length: count }, (_, i) => eruption(i)), checked: T, error: null }, models: { data: [], checked: T, error: null } },
});

test('eruptions draw the slots in use, placed at their launch sites; the rest fold away', () => {
  const scene = new THREE.Group();
  const eruptions = createSolarEruptions(scene);
  const bodies = { sun: { position: new THREE.Vector3(-5, 0, 0), radius: 1.25 } };
  const { geometry } = eruptions.mesh;
  const { material } = eruptions;
  const drawn = () => geometry.groups.reduce((n, g) => n + g.count, 0);
  const folded = (i) => material.uniforms.slotMatrix.value[i].elements.slice(0, 15).every((e) => e === 0);
  for (const count of [3, 10, 0]) {
    window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: snapshot(count) }));
    eruptions.update(makeFrame({ seconds: T, bodies, inSpace: true }));
    const used = Math.min(count, MAX_ERUPTIONS);
    assert.equal(eruptions.records.length, used);
    assert.equal(drawn(), used * SLOT_INDICES, `${count} eruptions`);
    assert.equal(scene.children[0].visible, used > 0);
    for (let i = 0; i < MAX_ERUPTIONS; i += 1) {
      assert.equal(folded(i), i >= used, `slot ${i} of ${count}`);
      if (i >= used) continue;
      const foot = new THREE.Vector3().setFromMatrixPosition(material.uniforms.slotMatrix.value[i]);
      const expected = bodies.sun.position.clone().addScaledVector(eruptions.records[i].direction, 0.995 * 1.25);
      assert.ok(foot.distanceTo(expected) < 1e-6, `slot ${i} foot`);
      assert.ok(material.uniforms.slotOpacity.value[i] > 0);
      assert.equal(material.uniforms.slotStyle.value[i].x, 60, 'seconds since launch');
    }
  }
  // Reduced motion holds the plumes' clock at 0; a hidden layer draws nothing.
  window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: snapshot(2) }));
  eruptions.update(makeFrame({ seconds: T, bodies, inSpace: true, reducedMotion: true }));
  assert.equal(material.uniforms.slotStyle.value[1].x, 0);
  // Low quality draws half the ribbons of the same slots; a small Sun on screen
  // draws the coarse level, half the segments.
  eruptions.update(makeFrame({ seconds: T, bodies, inSpace: true, lowDetail: true }));
  assert.equal(drawn(), 2 * (SLOT_INDICES / 2));
  // Seen from 100 units away the Sun is about 15 pixels across its radius.
  const far = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
  far.position.set(-5, 0, 100);
  eruptions.update(makeFrame({ seconds: T, bodies, inSpace: true, camera: far, pixelHeight: 800 }));
  assert.equal(drawn(), 2 * (SLOT_INDICES / 2));
  assert.equal(geometry.groups[0].start, MAX_ERUPTIONS * SLOT_INDICES, 'the coarse level follows the fine one');
  eruptions.update(makeFrame({ seconds: T, bodies, inSpace: false }));
  assert.equal(drawn(), 0);
  assert.equal(scene.children[0].visible, false);
});
