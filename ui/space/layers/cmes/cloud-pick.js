// The cloud a ray meets first: the nearest point on a cloud's sphere that
// lies inside its cone.
import * as THREE from '../../../vendor/three.module.js';
import { rayParts, sphereCrossings } from './geometry.js';

const hit = new THREE.Vector3();
const toHit = new THREE.Vector3();

// records: the clouds' records (cloud-records.js); ray: { origin, direction }.
// Returns { id, event, record, distance, point } or null.
export function pickCloud(records, ray) {
  const line = rayParts(ray);
  if (!line) return null;
  let best = null;
  for (const record of records) {
    const centre = record.origin;
    const crossing = sphereCrossings(line, centre, record.radius);
    if (!crossing) continue;
    for (const t of crossing) {
      if (t < 0 || (best && t >= best.distance)) continue;
      hit.copy(line.from).addScaledVector(line.along, t);
      toHit.copy(hit).sub(centre);
      if (toHit.lengthSq() > 0 && toHit.angleTo(record.direction) <= record.width) {
        best = { id: record.id, event: record.event, record, distance: t, point: hit.clone() };
        break;
      }
    }
  }
  return best;
}
