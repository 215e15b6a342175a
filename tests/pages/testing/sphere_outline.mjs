// Where a sphere's outline falls on the screen, as the camera draws it: the
// circle of the sphere's points that graze the line of sight, projected by
// the camera (view offset included), as { left, top, right, bottom } in pixels
// of a width x height window.
import * as THREE from '../../../ui/vendor/three.module.js';

export function sphereOutline(camera, centre, radius, width, height, points = 3600) {
  camera.updateMatrixWorld();
  const toEye = new THREE.Vector3().subVectors(camera.position, centre);
  const d = toEye.length();
  const middle = centre.clone().addScaledVector(toEye, (radius * radius) / (d * d));
  const ring = radius * Math.sqrt(1 - (radius * radius) / (d * d));
  const u = new THREE.Vector3().crossVectors(toEye, Math.abs(toEye.y) < 0.9 * d ? new THREE.Vector3(0, 1, 0) : new THREE.Vector3(1, 0, 0)).normalize();
  const v = new THREE.Vector3().crossVectors(toEye, u).normalize();
  const box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  const p = new THREE.Vector3();
  for (let i = 0; i < points; i += 1) {
    const a = (2 * Math.PI * i) / points;
    p.copy(middle).addScaledVector(u, ring * Math.cos(a)).addScaledVector(v, ring * Math.sin(a)).project(camera);
    const x = ((p.x + 1) / 2) * width;
    const y = ((1 - p.y) / 2) * height;
    box.left = Math.min(box.left, x);
    box.right = Math.max(box.right, x);
    box.top = Math.min(box.top, y);
    box.bottom = Math.max(box.bottom, y);
  }
  return box;
}
