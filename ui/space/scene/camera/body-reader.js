// The bodies as the space camera reads them: a position and a radius per
// name from records that may be missing, broken or a throwing getter.
import * as THREE from '../../../vendor/three.module.js';

// A vector from [x, y, z] or { x, y, z } into out; NaNs when it is neither.
export function readVector(v, out) {
  if (Array.isArray(v) && v.length >= 3) return out.set(Number(v[0]), Number(v[1]), Number(v[2]));
  if (v && typeof v === 'object') return out.set(Number(v.x), Number(v.y), Number(v.z));
  return out.set(NaN, NaN, NaN);
}
export const valid = (v) => Number.isFinite(v.x) && Number.isFinite(v.y) && Number.isFinite(v.z);

// bodies: the records { name: { position, radius, quaternion } }, or a
// function that returns them; scratch: the camera's scratch vectors (a and b
// are used by toward, d by radiusOf).
export function createBodyReader(bodies, scratch) {
  const records = () => {
    try {
      const b = typeof bodies === 'function' ? bodies() : bodies;
      return b && typeof b === 'object' ? b : {};
    } catch {
      return {};
    }
  };
  // A body's position into `out` and its radius, or null when it has none.
  function body(name, out) {
    const list = records();
    if (typeof name !== 'string' || !Object.hasOwn(list, name)) return null;
    const record = list[name];
    if (!record || typeof record !== 'object') return null;
    readVector(record.position, out);
    const radius = Number(record.radius);
    if (!valid(out) || !(radius > 0)) return null;
    return { radius, quaternion: record.quaternion };
  }
  // The unit vector from `from` toward `to` into out (world +x when either is missing).
  function toward(from, to, out) {
    const a = body(from, scratch.a);
    const b = body(to, scratch.b);
    if (!a || !b) return out.set(from === 'sun' ? 1 : -1, 0, 0);
    out.copy(scratch.b).sub(scratch.a);
    return out.lengthSq() > 0 ? out.normalize() : out.set(1, 0, 0);
  }
  // Every body's sphere, for the push out of them (vectors kept from frame to frame).
  const sphereList = [];
  function spheres() {
    let n = 0;
    for (const name of Object.keys(records())) {
      sphereList[n] ??= { position: new THREE.Vector3(), radius: 0 };
      const found = body(name, sphereList[n].position);
      if (!found) continue;
      sphereList[n].radius = found.radius;
      n += 1;
    }
    sphereList.length = n;
    return sphereList;
  }
  return { records, body, radiusOf: (name) => body(name, scratch.d)?.radius ?? null, toward, spheres };
}
