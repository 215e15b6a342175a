// The turn of the Sun's body-fixed frame at a time, into the scene: the
// holes' contours are fixed to the Sun's surface. In the educational scale
// the sky's turn of that layout is added.
import * as THREE from '../../../vendor/three.module.js';
import { bodyFixedBasis } from '../../data/science.js';
import { educationalSkyQuaternion } from '../../base/sky-frame.js';

// Returns { matrix, orient(seconds, physical) }: orient sets matrix, again
// only after a second or a change of scale; a time without a basis keeps the last.
export function createSunOrientation() {
  const matrix = new THREE.Matrix4();
  const skyTurn = new THREE.Quaternion();
  const turnMatrix = new THREE.Matrix4();
  let orientedAt = NaN;
  let orientedPhysical = null;
  return {
    matrix,
    orient(seconds, physical) {
      if (Math.abs(seconds - orientedAt) < 1 && physical === orientedPhysical) return;
      let basis;
      try {
        basis = bodyFixedBasis('sun', seconds);
      } catch {
        return;
      }
      matrix.makeBasis(new THREE.Vector3(...basis[0]), new THREE.Vector3(...basis[1]), new THREE.Vector3(...basis[2]));
      if (!physical) {
        const q = educationalSkyQuaternion(seconds);
        skyTurn.set(q.x, q.y, q.z, q.w);
        turnMatrix.makeRotationFromQuaternion(skyTurn);
        matrix.premultiply(turnMatrix);
      }
      orientedAt = seconds;
      orientedPhysical = physical;
    },
  };
}
