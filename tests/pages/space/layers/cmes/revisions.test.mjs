// A revised CME cloud eased from the shape it showed.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createRevisions } from '../../../../../ui/space/layers/cmes/revisions.js';

const T = 1_750_000_000;
const X = new THREE.Vector3(1, 0, 0);
const Y = new THREE.Vector3(0, 1, 0);

test('revisions: a changed signature blends from the shown shape for 8 s, or until a sooner arrival', () => {
  const revisions = createRevisions();
  const old = { radius: 10, direction: X.clone(), width: 0.5 };
  const next = { radius: 20, direction: Y.clone(), width: 0.3 };
  assert.equal(revisions.smoothed('a', 's1', old, T, false, 0), old);
  const start = revisions.smoothed('a', 's2', next, T + 1, false, 0);
  assert.equal(start.radius, 10, 'the revision starts where the cloud was');
  assert.equal(revisions.smoothed('a', 's2', next, T + 5, false, 0).radius, 15, 'halfway at 4 of 8 s');
  assert.equal(revisions.smoothed('a', 's2', next, T + 9, false, 0).radius, 20, 'there after 8 s');
  assert.equal(revisions.smoothed('a', 's2', next, T + 10, false, 0), next, 'and then the target itself');

  const soon = createRevisions();
  soon.smoothed('b', 's1', old, T, true, T + 2);
  soon.smoothed('b', 's2', next, T, true, T + 2);
  assert.equal(soon.smoothed('b', 's2', next, T + 1, true, T + 2).radius, 15, 'an arrival 2 s away ends the blend in 2 s');

  const late = createRevisions();
  late.smoothed('c', 's1', old, T - 121, false, 0);
  assert.equal(late.smoothed('c', 's2', next, T, false, 0), next, 'a revision 121 s of data time later jumps');

  const forgetful = createRevisions();
  forgetful.smoothed('d', 's1', old, T, false, 0);
  forgetful.keep(new Set(['other']));
  assert.equal(forgetful.smoothed('d', 's2', next, T + 1, false, 0), next, 'a forgotten cloud starts anew');
});

