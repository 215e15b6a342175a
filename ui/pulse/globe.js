// The scene host of the Pulse page: the interactive Earth with its flights,
// journeys, labels and lights, and the host of the space view that opens when
// the user zooms far enough out.
import { own } from '../shared/guards.js';
import * as THREE from '../vendor/three.module.js';
import { createCommunityGlobe } from './community/markers.js';
import { installEarthNight } from './earth/night.js';
import { EDUCATIONAL_EARTH_X, EDUCATIONAL_SUN_X } from '../space/scene/layout.js';
import { createGeographyLabels, sphereBetween } from './earth/place-labels.js';
import { loadGeography } from './earth/geography.js';
import {
  START_VIEW,
  approach,
  clampPitch,
  createAdaptiveCap,
  decorativeStarDirections,
  frameCap,
  greatCircle,
  lonLatToXyz,
  pixelRatioLimit,
  wheelDistance,
} from './earth/globe-math.js';
import { createReceiveJourney } from './earth/receive-journey.js';
import { createSeasonalEffects } from './seasons/effects.js';
import { createPlainOutput } from './earth/plain-output.js';
import { detailedSphere, screenRadius } from '../space/scene/detail-levels.js';
import { seasonOf } from './seasons/seasons.js';
import { installAnimation } from '../space/documentary/film.js';
import { createBodyLabels } from '../space/sky/body-labels.js';
import { createCatalogStars } from '../space/sky/stars.js';
import { createCmeCountdowns } from '../space/layers/cmes/countdowns.js';
import { createConstellations } from '../space/sky/constellations.js';
import { createCoronalHoles } from '../space/layers/holes/holes.js';
import { enableLogDepth } from '../space/scene/depth.js';
import { createMagnetopause } from '../space/layers/magnetosphere/magnetopause.js';
import { boundaryScale } from '../space/data/magnetosphere-response.js';
import { createMilkyWay } from '../space/sky/milky-way.js';
import { createPhysicalSystem } from '../space/sky/true-scale.js';
import { createSolarEruptions } from '../space/layers/cmes/eruptions.js';
import { installSolarInteraction } from '../space/scene/interaction.js';
import '../space/panels/dashboard.js';
import { createSolarScene } from '../space/scene/scene.js';
import { createSpaceCamera } from '../space/scene/camera.js';
import { installSpaceControls } from '../space/panels/observatory.js';
import { createCmeImpact } from '../space/layers/cmes/impact.js';
import { createStormEffects } from '../space/layers/magnetosphere/storm.js';
import { watchOverlays } from '../space/scene/free-area.js';
import { makeFrame } from '../space/scene/frame.js';
import { MEMORY_REPLAY, NOTIFICATION_OBJECT, NOTIFICATION_TARGET, PULSE_ARRIVED, PULSE_EVENT, PULSE_MEMORIES, PULSE_MINING, PULSE_QUIET, PULSE_RECEIVE_CELEBRATE, PULSE_SESSION_CLEARED, PULSE_VISIBLE, SOLAR_CAMERA, SOLAR_DATA, SOLAR_VIEW, SPACE_BACK, SPACE_CINEMATIC, SPACE_MISSING_POSITION, SPACE_PRESET, SPACE_RESTORE_FOCUS, SPACE_SCALE, SPACE_STAR_SEARCH, VIEW_CME, send } from '../shared/events.js';

const $ = (id) => document.getElementById(id);
const host = $('space');

const motionBox = $('motion');
const namesBox = $('names');
const qualityChoice = $('quality');
const countryChoice = $('country');
const performanceLine = $('performance');
if (motionBox && window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) motionBox.checked = true;
const reduced = () => Boolean(motionBox?.checked);

const view = {
  visible: window.cvPulseVisible !== false,
  quality: 'balanced',
  mining: false,
  blend: 0,
  physical: false,
  lastInteraction: performance.now(),
  pointerDown: false,
  quiet: false,
  solarLive: true,
  selectedTime: null,
};
const target = { ...START_VIEW };
const current = { ...START_VIEW };
const adaptive = createAdaptiveCap();

// Renderer, camera and scene.
const renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'low-power', logarithmicDepthBuffer: true });
renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 1.3));
renderer.outputColorSpace = THREE.SRGBColorSpace;
renderer.setSize(window.innerWidth, window.innerHeight);
const canvas = renderer.domElement;
const output = createPlainOutput(renderer);
host.append(canvas);
const camera = new THREE.PerspectiveCamera(38, window.innerWidth / window.innerHeight, 0.01, 200);
camera.position.set(0, 0, START_VIEW.distance);
const scene = new THREE.Scene();

// The space view's modules, in the same scene.
const earth = new THREE.Group();
scene.add(earth);
const solar = createSolarScene(scene, earth);
const physicalSystem = createPhysicalSystem(scene, earth, solar, {
  // A new origin moves every body: the camera moves with them.
  moved(shift) {
    spaceCamera.shift(shift);
    physicalSystem.reset();
  },
});
const bodies = () => (view.physical ? physicalSystem.bodies() : solar.bodies);
const overlays = watchOverlays();
const spaceCamera = createSpaceCamera(camera, bodies, { freeArea: overlays.area });
const controls = installSpaceControls();
const holes = createCoronalHoles(scene);
const eruptions = createSolarEruptions(scene);
const magnetopause = createMagnetopause(scene);
const storm = createStormEffects(scene, { boundary: () => magnetopause.state });
const impact = createCmeImpact(scene, { boundary: () => magnetopause.state });
const cmeRecords = (physical) => (physical ? physicalSystem.cmes : solar.cmes).records;
const countdowns = createCmeCountdowns({ occupied: overlays.boxes, clouds: (f) => cmeRecords(f.physical) });
const bodyLabels = createBodyLabels();
const [catalogStars, constellations, milkyWay] = await Promise.all([
  createCatalogStars(scene),
  createConstellations(scene),
  createMilkyWay(scene),
]);
if (magnetopause.mesh && !magnetopause.mesh.name) magnetopause.mesh.name = 'magnetopause';
installSolarInteraction(
  canvas,
  camera,
  solar,
  bodies,
  () => view.physical,
  eruptions,
  holes,
  catalogStars,
  [...solar.objects, magnetopause.mesh].filter(Boolean),
  () => spaceCamera.active,
);
// A body's position in normalised device coordinates, for the documentary's pointer.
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
const animation = installAnimation({
  available: () => Object.keys(bodies()),
  prepare: (body) => physicalSystem.prepare(body, Date.now() / 1000),
  project: projectBody,
  camera: spaceCamera,
  canvas,
  reduced,
  storm: (g) => spaceCamera.storm(g, boundaryScale(magnetopause.state.current.r0, view.physical)),
});

// The Earth.
const textures = new THREE.TextureLoader();
const dayMap = textures.load('assets/earth-day.jpg', undefined, undefined, () => {});
dayMap.colorSpace = THREE.SRGBColorSpace;
dayMap.anisotropy = Math.min(4, renderer.capabilities.getMaxAnisotropy());
const earthMaterial = new THREE.MeshPhongMaterial({ map: dayMap, shininess: 12, specular: new THREE.Color(0x214a66) });
const night = installEarthNight(earthMaterial, earth, textures);
const globeDetail = detailedSphere(1, [96, 64], [48, 32]);
const globe = new THREE.Mesh(globeDetail.geometry, earthMaterial);
earth.add(globe);
const ambient = new THREE.AmbientLight(0xabc6ff, 0.4);
const sunLight = new THREE.DirectionalLight(0xe9f7ff, 2.5);
sunLight.position.set(-3, 2, 4);
scene.add(ambient, sunLight, sunLight.target);
const atmosphereDetail = detailedSphere(1.025, [64, 48], [48, 32]);
const atmosphere = new THREE.Mesh(
  atmosphereDetail.geometry,
  new THREE.ShaderMaterial({
    vertexShader: `varying vec3 vNormal; varying vec3 vView;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() { vec4 mv = modelViewMatrix * vec4(position, 1.0); vNormal = normalize(normalMatrix * normal); vView = normalize(-mv.xyz); gl_Position = projectionMatrix * mv;
#include <logdepthbuf_vertex>
}`,
    fragmentShader: `varying vec3 vNormal; varying vec3 vView;
#include <logdepthbuf_pars_fragment>
void main() {
#include <logdepthbuf_fragment>
float f = 1.0 - abs(dot(normalize(vNormal), normalize(vView))); gl_FragColor = vec4(0.12, 0.52, 0.94, 0.48 * f * f * f); }`,
    side: THREE.BackSide,
    transparent: true,
    depthWrite: false,
    blending: THREE.AdditiveBlending,
  }),
);
earth.add(atmosphere);

const geography = await loadGeography();
const point = (code, r = 1) => {
  const c = typeof code === 'string' ? geography.byCode.get(code) : undefined;
  return c ? lonLatToXyz(c.lon, c.lat, r) : null;
};

// Borders: every ring edge as a segment.
{
  const positions = [];
  for (const c of geography.countries)
    for (const ring of c.rings)
      for (let i = 0; i + 1 < ring.length; i += 1) positions.push(...lonLatToXyz(ring[i][0], ring[i][1], 1.004), ...lonLatToXyz(ring[i + 1][0], ring[i + 1][1], 1.004));
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
  earth.add(new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: 0x65c7d8, transparent: true, opacity: 0.2 })));
}

// City dots, hidden at first.
const cityMaterial = new THREE.PointsMaterial({ color: 0xa5d8d9, size: 0.002, transparent: true, opacity: 0 });
{
  const positions = [];
  for (const p of geography.places) positions.push(...lonLatToXyz(p.lon, p.lat, 1.009));
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
  const dots = new THREE.Points(geometry, cityMaterial);
  earth.add(dots);
}

// The country choice.
if (countryChoice) {
  const choosable = geography.countries.filter((c) => /^[A-Z]{2}$/.test(c.code)).sort((a, b) => a.name.localeCompare(b.name, 'en'));
  for (const c of choosable) {
    const option = document.createElement('option');
    option.value = c.code;
    option.textContent = c.name;
    countryChoice.append(option);
  }
}

// Decorative stars: decoration, not users.
const decorativeStars = (() => {
  const positions = decorativeStarDirections().flatMap(([x, y, z]) => [x * 25, y * 25, z * 25]);
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
  const stars = new THREE.Points(geometry, new THREE.PointsMaterial({ color: 0x9cbad7, size: 0.025, transparent: true, opacity: 0.4 }));
  scene.add(stars);
  return stars;
})();

// Labels.
const worldPoint = new THREE.Vector3();
const earthCentre = new THREE.Vector3();
const toViewer = new THREE.Vector3();
function project(lon, lat) {
  worldPoint.set(...lonLatToXyz(lon, lat, 1.02)).applyMatrix4(earth.matrixWorld);
  earth.getWorldPosition(earthCentre);
  const normal = worldPoint.clone().sub(earthCentre).normalize();
  toViewer.copy(camera.position).sub(worldPoint).normalize();
  const facing = normal.dot(toViewer);
  // In the space view the Moon may stand in front of the Earth.
  const moon = spaceCamera.active ? own(bodies(), 'moon') : undefined;
  const occluded = Boolean(moon?.position) && sphereBetween(camera.position, worldPoint, moon.position, moon.radius);
  const p = worldPoint.clone().project(camera);
  if (p.z > 1) return null;
  return { x: ((p.x + 1) / 2) * window.innerWidth, y: ((1 - p.y) / 2) * window.innerHeight, facing, occluded };
}
const labels = createGeographyLabels(geography.countries, geography.places, $('labels'), project);

const community = createCommunityGlobe(earth, geography, point, camera, canvas);
const effects = createSeasonalEffects(earth);
enableLogDepth(scene);

// The camera as the receive journey and the reset see it.
const getCamera = () => ({ yaw: target.yaw, pitch: target.pitch, distance: target.distance });
const setCamera = (c) => {
  target.yaw = c.yaw;
  target.pitch = clampPitch(c.pitch);
  target.distance = c.distance;
};
const spaceOpen = () => spaceCamera.active || view.blend > 0.01;

// A burst at a country's label point, else at the point facing the camera.
function burstAt(mood, code, options = {}) {
  let normal = point(code, 1);
  if (!normal) {
    const facing = camera.position.clone().sub(earth.getWorldPosition(new THREE.Vector3())).normalize();
    const local = facing.applyQuaternion(earth.getWorldQuaternion(new THREE.Quaternion()).invert());
    normal = [local.x, local.y, local.z];
  }
  return effects.launch(mood, normal, { reduced: reduced(), ...options });
}

const userCountry = () => countryChoice?.value || '';
const journey = createReceiveJourney({
  earth,
  point,
  geography,
  getCamera,
  setCamera,
  inSpace: spaceOpen,
  reduced,
  userCountry,
  celebrate(event) {
    burstAt(own(event, 'mood'), userCountry(), { incoming: true });
    send(PULSE_RECEIVE_CELEBRATE, event);
  },
});

// The flight of a sent Pulse.
let flight = null;
let delivered = false;
let sentMood = null;
function removeFlight() {
  if (!flight) return;
  earth.remove(flight.group);
  flight.group.traverse((o) => {
    if (o.geometry) o.geometry.dispose();
    if (o.material) o.material.dispose();
  });
  flight = null;
}
function flightDone() {
  return !flight || flight.age >= 5;
}
function arrived() {
  delivered = false;
  send(PULSE_ARRIVED);
}

function onEvent(event) {
  const type = own(event, 'type');
  switch (type) {
    case 'searching':
      removeFlight();
      delivered = false;
      sentMood = document.getElementById('mood')?.value || null;
      target.distance = 4.5;
      break;
    case 'error':
    case 'disabled':
      removeFlight();
      delivered = false;
      break;
    case 'selected': {
      removeFlight();
      const to = geography.byCode.get(own(event, 'country'));
      if (to) {
        target.yaw = -Math.PI / 2 - (to.lon * Math.PI) / 180;
        target.pitch = clampPitch((to.lat * Math.PI) / 180);
        target.distance = 3.2;
      }
      const from = point(own(event, 'origin'), 1);
      const dest = point(own(event, 'country'), 1);
      if (!from || !dest || reduced()) break;
      const season = seasonOf(sentMood);
      const points = greatCircle(from, dest, 80, (i) => 1.015 + 0.24 * Math.sin((Math.PI * i) / 80)).map((p) => new THREE.Vector3(...p));
      const line = new THREE.Line(
        new THREE.BufferGeometry().setFromPoints(points),
        new THREE.LineBasicMaterial({ color: new THREE.Color(season ? season.color : 0x66efff), transparent: true, opacity: 0.8 }),
      );
      line.geometry.setDrawRange(0, 1);
      const tip = new THREE.Mesh(new THREE.SphereGeometry(0.013, 16, 12), new THREE.MeshBasicMaterial({ color: new THREE.Color(season ? season.accent : 0xc6ffff) }));
      tip.position.copy(points[0]);
      const group = new THREE.Group();
      group.add(line, tip);
      earth.add(group);
      flight = { group, line, tip, points, age: 0, country: own(event, 'country') };
      break;
    }
    case 'delivered':
      if (seasonOf(sentMood)) burstAt(sentMood, flight?.country ?? own(event, 'country'));
      delivered = true;
      if (flightDone()) arrived();
      break;
    case 'received':
      journey.start(event);
      break;
    case 'reaction': {
      const reaction = own(event, 'reaction');
      const replies = new Set(['thank_you', 'not_alone', 'beautiful_day']);
      const mood = typeof reaction === 'string' && replies.has(reaction) ? reaction : own(event, 'mood');
      burstAt(mood, userCountry(), { reaction: true });
      break;
    }
    default:
      break;
  }
}

function updateFlight(dt) {
  if (!flight) return;
  flight.age = Math.min(5, flight.age + dt);
  const u = flight.age / 5;
  const index = Math.round(u * 80);
  flight.tip.position.copy(flight.points[index]);
  flight.line.geometry.setDrawRange(0, index + 1);
  if (flight.age >= 5 && delivered) arrived();
}

// Memory markers.
const memoryGroup = new THREE.Group();
earth.add(memoryGroup);
const memoryGeometry = new THREE.SphereGeometry(0.007, 12, 8);
const memoryMaterial = new THREE.MeshBasicMaterial({ color: 0x75edda });
let memoryKey = '';
function onMemories(list) {
  const codes = [...new Set((Array.isArray(list) ? list : []).map((m) => own(m, 'country')).filter((c) => typeof c === 'string'))].sort();
  const key = JSON.stringify(codes);
  if (key === memoryKey) return;
  memoryKey = key;
  memoryGroup.clear();
  for (const code of codes) {
    const p = point(code, 1.015);
    if (!p) continue;
    const mesh = new THREE.Mesh(memoryGeometry, memoryMaterial);
    mesh.position.set(...p);
    memoryGroup.add(mesh);
  }
}

// Notification targets.
let pendingTarget = null;
function takeTarget(t) {
  const kind = own(t, 'kind');
  if (kind === 'pulse') {
    backToPulse();
    return;
  }
  if (!['hole', 'aurora', 'storm', 'cme'].includes(kind)) return;
  $('solar-live')?.click();
  if (!spaceCamera.active) {
    controls.enterEducational();
    spaceCamera.enter();
  }
  const now = performance.now();
  pendingTarget = { target: t, kind, id: own(t, 'id'), from: now + 300, until: now + 20000, retryAt: 0 };
}
function servePendingTarget(now) {
  if (typeof window.cvNotificationTarget === 'object' && window.cvNotificationTarget !== null) {
    const t = window.cvNotificationTarget;
    window.cvNotificationTarget = null;
    takeTarget(t);
  }
  const p = pendingTarget;
  if (!p || now < p.from || now < p.retryAt) return;
  if (now >= p.until) {
    pendingTarget = null;
    if (p.kind === 'hole') send(NOTIFICATION_OBJECT, 'sun');
    return;
  }
  const showPanels = () => document.body.classList.remove('space-panels-hidden');
  switch (p.kind) {
    case 'cme': {
      const records = (view.physical ? physicalSystem.cmes.records : solar.cmes.records) ?? [];
      const cme = records.find((r) => own(own(r, 'event'), 'id') === p.id);
      if (cme) {
        const centre = cme.position.clone().sub(cme.direction.clone().multiplyScalar(cme.radius * 0.25));
        spaceCamera.frame(centre, Math.max(cme.radius * 0.25, cme.radius * Math.sin(cme.width)));
      } else spaceCamera.preset('sun-observation');
      send(NOTIFICATION_OBJECT, `cme:${p.id}`);
      showPanels();
      if (cme) pendingTarget = null;
      else p.retryAt = now + 1000;
      break;
    }
    case 'hole': {
      spaceCamera.preset('sun-observation');
      const layer = $('space-coronal-holes-layer');
      if (layer && !layer.checked) layer.click();
      for (const id of ['space-observatory-panel', 'space-coronal-holes']) {
        const section = $(id);
        if (section) section.open = true;
      }
      const found = holes.focus(p.id);
      if (!found) break;
      spaceCamera.surface('sun', found.point.clone().sub(found.centre).normalize());
      send(NOTIFICATION_OBJECT, `hole:${p.id}`);
      showPanels();
      pendingTarget = null;
      break;
    }
    case 'aurora': {
      const lat = own(p.target, 'latitude');
      const lon = own(p.target, 'longitude');
      if (typeof lat === 'number' && typeof lon === 'number' && Number.isFinite(lat) && Number.isFinite(lon)) {
        const above = new THREE.Vector3(...lonLatToXyz(lon, lat, 1)).applyQuaternion(earth.getWorldQuaternion(new THREE.Quaternion()));
        spaceCamera.surface('earth', above);
      } else spaceCamera.preset('north');
      send(NOTIFICATION_OBJECT, 'aurora');
      showPanels();
      pendingTarget = null;
      break;
    }
    default:
      spaceCamera.preset('day');
      send(NOTIFICATION_OBJECT, 'earth');
      showPanels();
      pendingTarget = null;
  }
}

// Camera control.
function backToPulse() {
  if (spaceCamera.active) spaceCamera.leave();
  setCamera(START_VIEW);
}
function interacted() {
  view.lastInteraction = performance.now();
}
canvas.addEventListener('pointerdown', (e) => {
  view.pointerDown = true;
  interacted();
  journey.cancel();
  canvas.setPointerCapture?.(e.pointerId);
});
canvas.addEventListener('pointermove', (e) => {
  if (!view.pointerDown) return;
  interacted();
  if (spaceCamera.active) spaceCamera.drag(e.movementX, e.movementY, e.buttons === 2);
  else {
    target.yaw += 0.004 * e.movementX;
    target.pitch = clampPitch(target.pitch + 0.003 * e.movementY);
  }
});
const release = () => {
  view.pointerDown = false;
};
canvas.addEventListener('pointerup', release);
canvas.addEventListener('pointercancel', release);
canvas.addEventListener(
  'wheel',
  (e) => {
    e.preventDefault();
    interacted();
    journey.cancel();
    if (spaceCamera.active) {
      spaceCamera.zoom(e.deltaY);
      return;
    }
    const step = wheelDistance(target.distance, e.deltaY);
    target.distance = step.distance;
    if (step.opensSpace) {
      controls.enterEducational();
      spaceCamera.enter();
    }
  },
  { passive: false },
);
canvas.addEventListener('contextmenu', (e) => {
  if (spaceCamera.active) e.preventDefault();
});
$('reset')?.addEventListener('click', () => {
  if (spaceCamera.active) spaceCamera.select('overview');
  else backToPulse();
});
$('skip')?.addEventListener('click', () => {
  if (flight) {
    flight.age = 5;
    updateFlight(0);
  }
});
qualityChoice?.addEventListener('change', () => {
  view.quality = ['balanced', 'low', 'ultra'].includes(qualityChoice.value) ? qualityChoice.value : 'balanced';
  adaptive.reset();
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, pixelRatioLimit(view.quality)));
});
window.addEventListener('resize', () => {
  renderer.setSize(window.innerWidth, window.innerHeight);
  camera.aspect = window.innerWidth / window.innerHeight;
  camera.updateProjectionMatrix();
});

// Page events.
window.addEventListener(PULSE_VISIBLE, (e) => {
  view.visible = e.detail !== false;
});
window.addEventListener(PULSE_MINING, (e) => {
  view.mining = e.detail === true;
});
window.addEventListener(PULSE_QUIET, (e) => {
  view.quiet = e.detail === true || e.detail === 'on';
});
window.addEventListener(PULSE_EVENT, (e) => onEvent(e.detail));
window.addEventListener(PULSE_MEMORIES, (e) => onMemories(e.detail));
window.addEventListener(MEMORY_REPLAY, (e) => {
  const memory = e.detail;
  const mood = own(memory, 'mood');
  burstAt(seasonOf(mood) ? mood : 'memory', own(memory, 'country'), { preview: true });
});
window.addEventListener(NOTIFICATION_TARGET, (e) => {
  window.cvNotificationTarget = null;
  takeTarget(e.detail);
});
window.addEventListener(PULSE_SESSION_CLEARED, () => {
  journey.clear();
  removeFlight();
  delivered = false;
  effects.clear();
  onMemories([]);
});
window.addEventListener(SOLAR_DATA, (e) => {
  view.solarLive = own(e.detail, 'live') !== false;
  const selected = own(e.detail, 'selectedTime');
  view.selectedTime = typeof selected === 'number' ? selected : null;
});
// Travel in physical mode loads what the target needs first; a newer request wins.
const selectedSeconds = () => (view.solarLive || view.selectedTime === null ? Date.now() / 1000 : view.selectedTime);
let travel = 0;
async function travelTo(id) {
  const ticket = ++travel;
  const status = $('space-load-status');
  if (status) status.textContent = 'Loading position…';
  try {
    await physicalSystem.prepare(id, selectedSeconds());
    if (ticket !== travel) return;
    physicalSystem.focus(id);
    if (status) status.textContent = '';
    spaceCamera.select(id);
  } catch (err) {
    if (ticket === travel && status) status.textContent = typeof err?.message === 'string' ? err.message : String(err);
  }
}
window.addEventListener(SOLAR_CAMERA, (e) => {
  if (e.detail === 'pulse') backToPulse();
  else if (typeof e.detail === 'string') {
    if (view.physical) travelTo(e.detail);
    else {
      travel += 1;
      spaceCamera.select(e.detail);
    }
  }
});
window.addEventListener(SPACE_MISSING_POSITION, () => spaceCamera.select('earth'));
window.addEventListener(SPACE_BACK, () => spaceCamera.back());
window.addEventListener(SPACE_PRESET, (e) => spaceCamera.preset(e.detail));
window.addEventListener(SPACE_CINEMATIC, (e) => spaceCamera.cinematic(e.detail === true));
window.addEventListener(SPACE_RESTORE_FOCUS, (e) => {
  if (view.physical && typeof e.detail === 'string') physicalSystem.focus(e.detail);
});
window.addEventListener(SPACE_SCALE, () => {
  view.physical = controls.scale() === 'physical';
  camera.far = view.physical ? 4000000 : 200;
  camera.updateProjectionMatrix();
  spaceCamera.configure(view.physical);
  sunLight.visible = !view.physical;
});
window.addEventListener(SPACE_STAR_SEARCH, (e) => {
  const status = $('space-load-status');
  const say = (text) => {
    if (status) status.textContent = text;
  };
  if (!view.physical) {
    say('Choose Physical proportions to explore the star catalogue.');
    return;
  }
  const star = catalogStars.find(String(e.detail ?? ''), view.solarLive || view.selectedTime === null ? Date.now() / 1000 : view.selectedTime);
  if (!star) {
    say('Star not found. Enter a HIP number in the bundled bright-star catalogue.');
    return;
  }
  spaceCamera.lookDirection(star.direction);
  say(`HIP ${star.id} · V magnitude ${star.magnitude} · ${star.constellation}. Catalogue position with linear proper motion; no parallax or aberration correction.`);
});
window.addEventListener(VIEW_CME, () => {
  const records = (view.physical ? physicalSystem.cmes.records : solar.cmes.records) ?? [];
  const earthward = records.filter((r) => own(own(r, 'status'), 'earthDirected') === true);
  const status = $('space-load-status');
  if (earthward.length === 0) {
    if (status) status.textContent = 'CME position unavailable: no usable launch analysis for this time. Check the catalog status.';
    return;
  }
  const cme = earthward.reduce((a, b) => (own(own(b, 'event'), 'start') > own(own(a, 'event'), 'start') ? b : a));
  const centre = cme.position.clone().sub(cme.direction.clone().multiplyScalar(cme.radius * 0.25));
  spaceCamera.frame(centre, Math.max(cme.radius * 0.25, cme.radius * Math.sin(cme.width)));
  if (status) status.textContent = `CME ${own(own(cme, 'event'), 'id')} · Illustrative position, not a measured trajectory.`;
});

// The scene's layers in drawing order; each reads the frame in update(frame).
const layers = [solar, physicalSystem, magnetopause, storm, impact, solar.atEarth, eruptions, holes, milkyWay, bodyLabels, constellations, catalogStars, countdowns, animation, night];

// The frame loop.
const earthWorld = new THREE.Vector3();
const samples = [];
let last = -Infinity;
let fpsFrames = 0;
let fpsSince = performance.now();
let lastCameraNote = 0;
let lastBlendSent = 0;

function measure(now) {
  if (now - fpsSince < 2000) return;
  const fps = (fpsFrames * 1000) / (now - fpsSince);
  fpsFrames = 0;
  fpsSince = now;
  const before = adaptive.cap;
  const cap = adaptive.measure(fps, { mining: view.mining, quality: view.quality });
  if (cap !== before) renderer.setPixelRatio(1);
  performanceLine.textContent = `${Math.round(fps)} FPS · Local rendering`;
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => (sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1) : '');
  performanceLine.dataset.p50 = at(0.5);
  performanceLine.dataset.p95 = at(0.95);
  performanceLine.dataset.geometries = String(renderer.info.memory.geometries);
  performanceLine.dataset.textures = String(renderer.info.memory.textures);
}

function frame(now) {
  requestAnimationFrame(frame);
  if (!view.visible || document.hidden) return;
  const cap = frameCap({ mining: view.mining, quality: view.quality, adaptiveCap: adaptive.cap });
  if (now - last < 1000 / cap - 1) return;
  const dt = Math.min(0.1, (now - last) / 1000);
  if (last > 0) {
    samples.push(now - last);
    if (samples.length > 600) samples.shift();
  }
  last = now;
  fpsFrames += 1;

  // Blend between the Pulse view and the space view.
  const before = view.blend;
  view.blend = spaceCamera.active ? Math.min(1, view.blend + 1.4 * dt) : Math.max(0, view.blend - 1.8 * dt);
  if (Math.abs(view.blend - lastBlendSent) > 0.01 || (view.blend !== before && (view.blend === 0 || view.blend === 1))) {
    lastBlendSent = view.blend;
    send(SOLAR_VIEW, view.blend);
  }
  const blend = view.blend;
  ambient.intensity = 0.4 + (0.055 - 0.4) * blend;

  servePendingTarget(now);

  // Idle turn.
  const inSpace = spaceCamera.active;
  if (!reduced() && !view.pointerDown && !inSpace && now - view.lastInteraction > 6000 && !journey.running) {
    target.yaw += (view.quiet ? 0.012 : 0.025) * dt;
  }
  const k = approach(dt);
  current.yaw += (target.yaw - current.yaw) * k;
  current.pitch += (target.pitch - current.pitch) * k;
  current.distance += (target.distance - current.distance) * k;
  if (!inSpace) {
    camera.position.x += (0 - camera.position.x) * k;
    camera.position.y += (0 - camera.position.y) * k;
    camera.position.z += (current.distance - camera.position.z) * k;
    camera.lookAt(0, 0, 0);
  } else spaceCamera.update(dt);
  earth.rotation.set(current.pitch, current.yaw, 0);
  const pulseX = window.innerWidth <= 760 ? 0.28 : 0.55;
  earth.position.x = pulseX + (EDUCATIONAL_EARTH_X - pulseX) * blend;
  sunLight.position.set(EDUCATIONAL_SUN_X, 2 * (1 - blend), 4 * (1 - blend));
  sunLight.target.position.set(blend * earth.position.x, 0, 0);
  decorativeStars.visible = blend < 0.99;
  earth.updateMatrixWorld(true);
  const earthPixels = screenRadius(camera, earth.getWorldPosition(earthWorld), 1.025 * earth.matrixWorld.getMaxScaleOnAxis(), renderer.domElement.height);
  globeDetail.choose(earthPixels);
  atmosphereDetail.choose(earthPixels);

  // Space view objects: one frame for every layer.
  const reducedMotion = reduced();
  const sceneFrame = makeFrame({
    nowMs: now,
    seconds: selectedSeconds(),
    bodies: bodies(),
    inSpace,
    physical: view.physical,
    blend,
    lowDetail: reducedMotion || view.quality === 'low' || view.mining,
    reducedMotion,
    camera,
    pixelHeight: renderer.domElement.height,
  });
  for (const layer of layers) layer.update(sceneFrame);

  // Pulse objects.
  updateFlight(dt);
  journey.update(now);
  effects.update(now, blend < 0.01);
  community.update(now, blend < 0.01, reduced());
  const distance = inSpace ? camera.position.distanceTo(earth.position) : current.distance;
  const labelsOn = Boolean(namesBox?.checked) && (blend < 0.01 || inSpace);
  labels.setEnabled(labelsOn);
  labels.update(now, dt, distance, { width: window.innerWidth, height: window.innerHeight }, view.quality);
  cityMaterial.opacity = labelsOn ? 0.65 * Math.min(1, Math.max(0, (3.35 - distance) / 0.3)) : 0;

  output.render(scene, camera, view.quality === 'low' || view.mining);
  measure(now);
  if (now - lastCameraNote >= 200) {
    lastCameraNote = now;
    host.dataset.camera = JSON.stringify({ yaw: +current.yaw.toFixed(3), pitch: +current.pitch.toFixed(3), distance: +current.distance.toFixed(3), target: +target.distance.toFixed(3), blend: +blend.toFixed(3), space: inSpace, focus: spaceCamera.state.focus });
    host.dataset.sky = JSON.stringify({ stars: catalogStars.points?.visible === true, boundaries: constellations.lines?.visible === true, milkyWay: milkyWay.mesh?.visible === true });
    host.dataset.system = JSON.stringify({ physical: view.physical, models: physicalSystem.visualCount });
    host.dataset.bodies = JSON.stringify({ sun: screenCircle('sun'), earth: screenCircle('earth') });
    host.dataset.layers = JSON.stringify({ clouds: inSpace ? cmeRecords(view.physical).length : 0, curtains: solar.auroral.mesh?.visible ? solar.auroral.count : 0 });
  }
}
requestAnimationFrame(frame);
