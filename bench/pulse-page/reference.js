// The reference of the Pulse page benchmark: a bare three.js sphere with the
// same day map, lit the same way, turning, drawn every animation frame.
import * as THREE from '/vendor/three.module.js';

const renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'low-power', logarithmicDepthBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 1.3));
renderer.outputColorSpace = THREE.SRGBColorSpace;
renderer.setSize(window.innerWidth, window.innerHeight);
document.body.append(renderer.domElement);
const camera = new THREE.PerspectiveCamera(38, window.innerWidth / window.innerHeight, 0.01, 200);
camera.position.set(0, 0, 3.8);
const scene = new THREE.Scene();
const map = new THREE.TextureLoader().load('/pulse/assets/earth-day.jpg');
map.colorSpace = THREE.SRGBColorSpace;
const earth = new THREE.Mesh(new THREE.SphereGeometry(1, 96, 64), new THREE.MeshPhongMaterial({ map, shininess: 12 }));
earth.position.x = 0.55;
scene.add(earth, new THREE.AmbientLight(0xabc6ff, 0.4));
const light = new THREE.DirectionalLight(0xe9f7ff, 2.5);
light.position.set(-3, 2, 4);
scene.add(light);

const samples = [];
let last = 0;
function frame(now) {
  requestAnimationFrame(frame);
  if (last) {
    samples.push(now - last);
    if (samples.length > 600) samples.shift();
  }
  last = now;
  earth.rotation.y += 0.004;
  renderer.render(scene, camera);
  const sorted = [...samples].sort((a, b) => a - b);
  document.body.dataset.p50 = sorted.length ? String(sorted[Math.floor(sorted.length / 2)]) : '';
  document.body.dataset.frames = String(samples.length);
}
requestAnimationFrame(frame);
