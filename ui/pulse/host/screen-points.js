// Where things of the scene fall on the screen: a body in normalised device
// coordinates (the documentary's pointer) or as a circle in CSS pixels (the
// page's notes), and a place on the Earth for its name label.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { lonLatToXyz } from '../earth/globe-math.js';
import { sphereBetween } from '../earth/place-labels.js';
import { screenRadius } from '../../space/base/detail-levels.js';

// bodies(): the drawn bodies by id; inSpace(): the space view's camera is active.
export function createScreenPoints({ camera, earth, bodies, inSpace }) {
  const bodyPoint = new THREE.Vector3();
  function projectBody(id) {
    const p = own(own(bodies(), id), 'position');
    if (!p) return null;
    bodyPoint.set(p.x, p.y, p.z).project(camera);
    return { x: bodyPoint.x, y: bodyPoint.y, z: bodyPoint.z };
  }

  // A body's circle on screen in CSS pixels, { x, y, r }, or null.
  function screenCircle(id) {
    const body = own(bodies(), id);
    const p = projectBody(id);
    if (!p || !(p.z <= 1)) return null;
    const r = screenRadius(camera, own(body, 'position'), own(body, 'radius'), window.innerHeight);
    return { x: +(((p.x + 1) / 2) * window.innerWidth).toFixed(1), y: +(((1 - p.y) / 2) * window.innerHeight).toFixed(1), r: +r.toFixed(1) };
  }

  const worldPoint = new THREE.Vector3();
  const earthCentre = new THREE.Vector3();
  const toViewer = new THREE.Vector3();
  // A label's place: on screen, how much it faces the viewer, and whether the Moon hides it.
  function placeOnEarth(lon, lat) {
    worldPoint.set(...lonLatToXyz(lon, lat, 1.02)).applyMatrix4(earth.matrixWorld);
    earth.getWorldPosition(earthCentre);
    const normal = worldPoint.clone().sub(earthCentre).normalize();
    toViewer.copy(camera.position).sub(worldPoint).normalize();
    const facing = normal.dot(toViewer);
    // In the space view the Moon may stand in front of the Earth.
    const moon = inSpace() ? own(bodies(), 'moon') : undefined;
    const occluded = Boolean(moon?.position) && sphereBetween(camera.position, worldPoint, moon.position, moon.radius);
    const p = worldPoint.clone().project(camera);
    if (p.z > 1) return null;
    return { x: ((p.x + 1) / 2) * window.innerWidth, y: ((1 - p.y) / 2) * window.innerHeight, facing, occluded };
  }

  return { projectBody, screenCircle, placeOnEarth };
}
