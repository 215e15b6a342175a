// The holes' meshes for the selected rows. Every hole is drawn by one mesh
// of all their triangles: software GL pays dearly for each draw, and 32
// holes were 32 draws of one material. Each hole keeps its own mesh in a
// group that is never drawn, for picking.
import { own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { holeGeometry } from './geometry.js';

// material: the holes' material. Returns the drawn mesh (surface), the
// group of picking meshes, and the rows' holes: drawn, [{ row, mesh, centre }],
// and rejected, the rows whose contour cannot be projected.
export function createHoleMeshes(material) {
  const surface = new THREE.Mesh(new THREE.BufferGeometry(), material);
  surface.name = 'coronal-hole-surface';
  surface.renderOrder = 2;
  surface.visible = false;
  const pickable = new THREE.Group();
  pickable.visible = false;
  let drawn = [];
  let rows = [];
  let key = '';
  let rejected = 0;

  const clear = () => {
    for (const hole of drawn) {
      pickable.remove(hole.mesh);
      hole.mesh.geometry.dispose();
    }
    drawn = [];
    surface.geometry.dispose();
    surface.geometry = new THREE.BufferGeometry();
    surface.visible = false;
  };

  const drawAll = () => {
    const parts = drawn.map((hole) => hole.mesh.geometry.attributes.position.array);
    const positions = new Float32Array(parts.reduce((n, a) => n + a.length, 0));
    let at = 0;
    for (const part of parts) {
      positions.set(part, at);
      at += part.length;
    }
    surface.geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    surface.geometry.computeBoundingSphere();
    surface.visible = positions.length > 0;
  };

  // Builds the meshes of rows unless they are those of last time.
  function select(next) {
    // The same row objects as last time need no text comparison (a busy
    // snapshot's contours are megabytes of text, compared once a second).
    const same = next.length === rows.length && next.every((row, i) => row === rows[i]);
    const nextKey = same ? key : JSON.stringify(next);
    if (nextKey !== key) {
      key = nextKey;
      clear();
      rejected = 0;
      for (const row of next) {
        const built = holeGeometry(row);
        if (built === null) {
          rejected += 1;
          continue;
        }
        const mesh = new THREE.Mesh(built.geometry, material);
        mesh.name = `hole:${String(own(row, 'id'))}`;
        pickable.add(mesh);
        drawn.push({ row, mesh, centre: new THREE.Vector3(...built.centre) });
      }
      drawAll();
    }
    rows = next;
  }

  return {
    surface,
    pickable,
    select,
    // No rows: the next select builds anew.
    reset() {
      clear();
      key = '';
      rows = [];
      rejected = 0;
    },
    find: (id) => drawn.find((hole) => String(own(hole.row, 'id')) === id),
    // The hole a ray meets first, with its distance, or null.
    hit(raycaster) {
      if (drawn.length === 0) return null;
      const hits = raycaster.intersectObjects(
        drawn.map((hole) => hole.mesh),
        false,
      );
      if (hits.length === 0) return null;
      const hole = drawn.find((h) => h.mesh === hits[0].object);
      return hole ? { hole, distance: hits[0].distance } : null;
    },
    get drawn() {
      return drawn;
    },
    get rows() {
      return rows;
    },
    get rejected() {
      return rejected;
    },
  };
}
