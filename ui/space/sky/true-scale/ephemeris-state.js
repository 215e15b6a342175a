// Where the table's bodies are and how they are turned at a time, seen
// from the chosen observer, geometric or with light time ("apparent"),
// computed again only after a second or a change of those options.
import { own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { bodies as tableBodies, bodyFixedBasis, ephemeris } from '../../data/science.js';

const OBSERVERS = new Set(tableBodies.map(({ id }) => id));

const basisMatrix = new THREE.Matrix4();
const axes = [new THREE.Vector3(), new THREE.Vector3(), new THREE.Vector3()];
function quaternionOf(basis, out) {
  axes.forEach((axis, i) => axis.set(...basis[i]));
  basisMatrix.makeBasis(axes[0], axes[1], axes[2]);
  return out.setFromRotationMatrix(basisMatrix);
}

// records: the bodies' records, whose quaternions each computation sets.
export function createEphemerisState(records) {
  const options = { apparent: false, observer: 'earth' };
  let changed = true;
  let state = null;
  let computedAt = NaN;

  function orient(seconds) {
    for (const { id } of tableBodies) {
      const at = options.apparent && state.emitted && Number.isFinite(state.emitted[id]) ? state.emitted[id] : seconds;
      const basis = bodyFixedBasis(id, at);
      if (basis) quaternionOf(basis, records[id].quaternion);
    }
  }

  return {
    // Whether the sky is seen with light time.
    get apparent() {
      return options.apparent;
    },
    get state() {
      return state;
    },
    // A "cv-space-observer" detail: { observer, apparent }; an unknown observer is the Earth.
    observe(detail) {
      const apparent = own(detail, 'apparent') === true;
      const observer = own(detail, 'observer');
      const next = typeof observer === 'string' && OBSERVERS.has(observer) ? observer : 'earth';
      if (apparent !== options.apparent || next !== options.observer) changed = true;
      options.apparent = apparent;
      options.observer = next;
    },
    compute(seconds) {
      if (state !== null && !changed && Math.abs(seconds - computedAt) < 1) return;
      state = ephemeris(seconds, { apparent: options.apparent, observer: options.observer });
      computedAt = seconds;
      changed = false;
      orient(seconds);
    },
  };
}
