// The frame the CME clouds are placed in.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { EDUCATIONAL_DISTANCE, EDUCATIONAL_SUN_X, educationalCmeRadius } from '../../base/layout.js';
import { toVector as vector } from './geometry.js';

const EDUCATIONAL_AU = (EDUCATIONAL_DISTANCE - 1.45) / 0.9;

// Where the frame puts things: the Sun as origin, Earth, the AU in scene
// units and the launch direction of an analysis sample. Educational mode uses
// the compressed layout of the Pulse page.
export function cloudFrame(frame) {
  if (!frame) {
    return {
      physical: false,
      origin: new THREE.Vector3(EDUCATIONAL_SUN_X, 0, 0),
      earthDirection: new THREE.Vector3(1, 0, 0),
      earthDistance: EDUCATIONAL_DISTANCE,
      earthRadius: 1,
      au: EDUCATIONAL_AU,
      radiusAt: (au) => educationalCmeRadius(au),
    };
  }
  const origin = vector(own(frame, 'origin'));
  const earth = vector(own(frame, 'earth'));
  const au = own(frame, 'au');
  const earthRadius = own(frame, 'earthRadius');
  if (!origin || !earth || !finite(au) || !(au > 0) || !finite(earthRadius) || !(earthRadius > 0)) return null;
  const toEarth = earth.clone().sub(origin);
  const earthDistance = toEarth.length();
  if (!(earthDistance > 0)) return null;
  return {
    physical: true,
    origin,
    earthDirection: toEarth.divideScalar(earthDistance),
    earthDistance,
    earthRadius,
    au,
    radiusAt: (d) => d * au,
    direction: typeof own(frame, 'direction') === 'function' ? frame.direction : null,
  };
}
