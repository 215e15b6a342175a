// The film's shot list and clock, and the glue's pure choices.
import test from 'node:test';
import assert from 'node:assert/strict';
import { animationShots, animationFrame, shotDuration, contextTime, presentationShot } from '../../../../ui/space/documentary/film.js';

const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} vs ${b}`);

test('360 one-minute shots: triples of discovery, chapter and aurora, each followed by a panorama', () => {
  assert.equal(animationShots.length, 360);
  assert.equal(shotDuration, 60);
  for (let j = 0; j < 180; j += 1) {
    const panorama = animationShots[2 * j + 1];
    assert.deepEqual(panorama, { name: `Full panorama · 360° orbit · ${j + 1}`, overview: true, angle: Math.PI, elevation: 0.12, framing: 1, orbitArc: 2 * Math.PI });
  }
  const kinds = animationShots.filter((_, i) => i % 2 === 0).map((s) => (s.aurora ? 'aurora' : s.framing !== undefined ? 'chapter' : 'discovery'));
  for (let i = 0; i < 60; i += 1) assert.deepEqual(kinds.slice(3 * i, 3 * i + 3), ['discovery', 'chapter', 'aurora'], String(i));
});

test('shots of each kind', () => {
  const at = (i) => animationShots[i];
  // Discovery 0, chapter 0, aurora 0, then discovery 1.
  assert.deepEqual(at(0), { name: 'Earth · ocean and terminator', body: 'earth', angle: 0, elevation: 0.08, distance: 3.7, offsetSide: -0.22, orbitArc: 0.5 });
  assert.deepEqual(at(2), {
    name: 'Northern aurora · 1', body: 'earth', pole: 1, angle: 0, distance: 3.3, elevation: 0.2, polarOffset: 0.65, framing: 1, orbitArc: 0.55, offsetNorth: 0.38, offsetSide: -0.35,
  });
  assert.deepEqual(at(4), { name: 'Aurora horizon · North · 1', body: 'earth', aurora: true, pole: 1, angle: -0.68, orbitArc: 0.22, latitude: 64, distance: 1.45, grazing: 0.24, tracking: -0.5 });
  const moon = at(6);
  assert.equal(moon.name, 'Moon · oblique horizon');
  close(moon.angle, 2.399963, 'angle');
  assert.deepEqual([moon.elevation, moon.distance, moon.offsetSide, moon.orbitArc], [0.25, 4.3, 0.22, -0.45]);
  // Chapter shot 11 is "Southern aurora" in chapter 1 (c = 1).
  const south = at(6 * 11 + 2);
  assert.equal(south.name, 'Southern aurora · 2');
  close(south.angle, Math.PI / 3, 'angle');
  close(south.distance, 3.3 * 0.82, 'distance');
  assert.deepEqual([south.elevation, south.polarOffset, south.framing, south.orbitArc, south.offsetNorth, south.offsetSide], [-0.28, 0.95, 0.8, -0.65, -0.38, 0.3]);
  // Chapter shot 16 is "Around the Moon": no Earth offsets; 15 the Earth–Moon pair.
  const around = at(6 * 16 + 2);
  assert.equal(around.name, 'Around the Moon · 2');
  assert.deepEqual([around.body, around.offsetNorth, around.offsetSide], ['moon', 0, 0]);
  close(around.distance, 4.2 * 0.82, 'moon distance');
  const pair = at(6 * 15 + 2);
  assert.deepEqual([pair.name, pair.pair, pair.body, pair.distance], ['Earth and Moon · 2', true, undefined, 4 * 0.82]);
  // Aurora 7 is the second film, south, round 2; aurora 59 the last.
  assert.deepEqual(at(6 * 7 + 4), {
    name: 'Above the polar night · South · 2', body: 'earth', aurora: true, pole: -1, angle: -0.34, orbitArc: -0.3, latitude: 69, distance: 1.85, grazing: 0.42, tracking: 0.35,
  });
  const last = at(6 * 59 + 4);
  assert.equal(last.name, 'Across the lights · South · 10');
  close(last.angle, 2 * 0.34, 'angle of round 10');
  assert.equal(at(359).name, 'Full panorama · 360° orbit · 180');
  const sun = at(6 * 59);
  assert.equal(sun.name, 'Sun · corona panorama');
  close(sun.angle, (59 * 2.399963) % (2 * Math.PI), 'sun angle');
});

test('animationFrame', () => {
  assert.deepEqual(animationFrame(0), { index: 0, shot: animationShots[0], phase: 0 });
  const a = animationFrame(59.9);
  assert.equal(a.index, 0);
  close(a.phase, 59.9 / 60, 'phase');
  const b = animationFrame(21599.9);
  assert.equal(b.index, 359);
  close(b.phase, 59.9 / 60, 'last phase');
  assert.equal(animationFrame(21600), null);
  assert.equal(animationFrame(NaN), null);
  assert.equal(animationFrame(60).index, 1);
});

test('the context time and the presentation shot of a chapter', () => {
  assert.equal(contextTime({ event: { at: 100.5 } }, 200, 300), 100.5);
  assert.equal(contextTime({ event: null }, 200, 300), 200);
  assert.equal(contextTime({}, null, 300.25), 300.25);
  const item = { body: 'sun', shot: { name: 'x', body: 'sun', angle: 0.7, elevation: 0.28, distance: 3.8, orbitArc: 0.18 }, content: { body: 'earth' } };
  const shot = presentationShot(item, 5);
  assert.equal(shot.body, 'earth');
  close(shot.angle, 0.7 + 1.2, 'angle');
  close(shot.elevation, 0.36, 'odd chapter up');
  close(presentationShot({ ...item, content: {} }, 2).elevation, 0.2, 'even chapter down');
  assert.equal(presentationShot({ ...item, content: {} }, 2).body, 'sun');
});
