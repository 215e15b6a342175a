// A page of its own for the CME layers: the real modules in a bare three.js
// scene with the educational Sun and Earth, under the program's policy. The
// test drives it with "cv-solar-data" snapshots and reads the layers' state
// from window.__cme.
export const HARNESS_HTML = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>CME layers</title>
<link rel="stylesheet" href="../shared/controls.css"><link rel="stylesheet" href="pulse.css"><link rel="stylesheet" href="../space/layers/cmes/cmes.css">
<script type="module" src="cme-harness.js"></script></head><body></body></html>`;

export const HARNESS_JS = `
import * as THREE from '../vendor/three.module.js';
import { createCmes } from '../space/layers/cmes/clouds.js';
import { createCmeCountdowns } from '../space/layers/cmes/countdowns.js';
import { createCmeImpact } from '../space/layers/cmes/impact.js';
import { createSolarEruptions } from '../space/layers/cmes/eruptions.js';
import { enableLogDepth } from '../space/base/depth.js';
import { makeFrame } from '../space/base/frame.js';
import { EDUCATIONAL_EARTH_X, EDUCATIONAL_SUN_X } from '../space/base/layout.js';

const renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true });
renderer.setSize(window.innerWidth, window.innerHeight);
document.body.append(renderer.domElement);
const camera = new THREE.PerspectiveCamera(38, window.innerWidth / window.innerHeight, 0.01, 200);
camera.position.set(-0.5, 5, 19);
camera.lookAt(-0.5, 0, 0);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x050816);
const sun = new THREE.Mesh(new THREE.SphereGeometry(1.25, 48, 32), new THREE.MeshBasicMaterial({ color: 0xffc060 }));
sun.position.set(EDUCATIONAL_SUN_X, 0, 0);
const earth = new THREE.Mesh(new THREE.SphereGeometry(1, 48, 32), new THREE.MeshBasicMaterial({ color: 0x3a78c2 }));
earth.position.set(EDUCATIONAL_EARTH_X, 0, 0);
scene.add(sun, earth);
const group = new THREE.Group();
scene.add(group);
const cmes = createCmes(group);
const countdowns = createCmeCountdowns({ clouds: () => cmes.records });
const eruptions = createSolarEruptions(scene);
enableLogDepth(scene);
const bodies = { sun: { position: sun.position, radius: 1.25 }, earth: { position: earth.position, radius: 1 } };
const state = {
  snapshot: null,
  time: null,
  boundary: { response: { valid: false, reason: 'none' }, current: { r0: 10, alpha: 0.58 } },
  frames: 0,
  records: cmes.records,
  eruptions: eruptions.records,
  geometries: () => renderer.info.memory.geometries,
  // The id an eruption pick returns for a ray from 'from' to 'to'.
  pickEruption: (from, to) => {
    const a = new THREE.Vector3(...from);
    return eruptions.pick(new THREE.Ray(a, new THREE.Vector3(...to).sub(a).normalize()))?.id ?? null;
  },
};
window.__cme = state;
const impact = createCmeImpact(scene, { boundary: () => state.boundary });
window.addEventListener('cv-solar-data', (e) => {
  state.snapshot = e.detail;
  state.time = e.detail.selectedTime;
});
function frame() {
  requestAnimationFrame(frame);
  if (state.time === null) return;
  cmes.update(state.snapshot, state.time, true, null);
  const f = makeFrame({ seconds: state.time, bodies, inSpace: true, camera });
  countdowns.update(f);
  impact.update(f);
  eruptions.update(f);
  renderer.render(scene, camera);
  state.frames += 1;
}
requestAnimationFrame(frame);
`;

export const harnessOverrides = () =>
  new Map([
    ['/pulse/cme-harness.html', { body: HARNESS_HTML }],
    ['/pulse/cme-harness.js', { body: HARNESS_JS }],
  ]);
