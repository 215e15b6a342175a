// What the Pulse client's events draw on the Earth: the flight of a sent
// Pulse, the bursts of seasons and replies, and the markers of memories.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { clampPitch, greatCircle } from './globe-math.js';
import { seasonOf } from '../seasons/seasons.js';
import { MEMORY_REPLAY, PULSE_ARRIVED, PULSE_EVENT, PULSE_MEMORIES, PULSE_SESSION_CLEARED, listen, send } from '../../shared/events.js';

const FLIGHT_SECONDS = 5;
const ARC_STEPS = 80;
const REPLIES = new Set(['thank_you', 'not_alone', 'beautiful_day']);

// A burst at a country's label point, else at the point of the Earth facing the camera.
export function createBursts({ earth, camera, point, effects, reduced }) {
  return function burstAt(mood, code, options = {}) {
    let normal = point(code, 1);
    if (!normal) {
      const facing = camera.position.clone().sub(earth.getWorldPosition(new THREE.Vector3())).normalize();
      const local = facing.applyQuaternion(earth.getWorldQuaternion(new THREE.Quaternion()).invert());
      normal = [local.x, local.y, local.z];
    }
    return effects.launch(mood, normal, { reduced: reduced(), ...options });
  };
}

// target: the camera goal { yaw, pitch, distance } the events move;
// burstAt: from createBursts; journey: the receive journey; effects: the seasonal effects.
export function installPulseFlights({ earth, geography, point, target, burstAt, journey, effects, reduced, userCountry }) {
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
  const flightDone = () => !flight || flight.age >= FLIGHT_SECONDS;
  function arrived() {
    delivered = false;
    send(PULSE_ARRIVED);
  }

  function launch(event) {
    const from = point(own(event, 'origin'), 1);
    const dest = point(own(event, 'country'), 1);
    if (!from || !dest || reduced()) return;
    const season = seasonOf(sentMood);
    const points = greatCircle(from, dest, ARC_STEPS, (i) => 1.015 + 0.24 * Math.sin((Math.PI * i) / ARC_STEPS)).map((p) => new THREE.Vector3(...p));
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
  }

  function onEvent(event) {
    switch (own(event, 'type')) {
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
        launch(event);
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
        const mood = typeof reaction === 'string' && REPLIES.has(reaction) ? reaction : own(event, 'mood');
        burstAt(mood, userCountry(), { reaction: true });
        break;
      }
      default:
        break;
    }
  }

  function update(dt) {
    if (!flight) return;
    flight.age = Math.min(FLIGHT_SECONDS, flight.age + dt);
    const index = Math.round((flight.age / FLIGHT_SECONDS) * ARC_STEPS);
    flight.tip.position.copy(flight.points[index]);
    flight.line.geometry.setDrawRange(0, index + 1);
    if (flight.age >= FLIGHT_SECONDS && delivered) arrived();
  }

  // Memory markers: one dot per remembered country.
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

  listen(PULSE_EVENT, (e) => onEvent(e.detail));
  listen(PULSE_MEMORIES, (e) => onMemories(e.detail));
  listen(MEMORY_REPLAY, (e) => {
    const memory = e.detail;
    const mood = own(memory, 'mood');
    burstAt(seasonOf(mood) ? mood : 'memory', own(memory, 'country'), { preview: true });
  });
  listen(PULSE_SESSION_CLEARED, () => {
    journey.clear();
    removeFlight();
    delivered = false;
    effects.clear();
    onMemories([]);
  });

  return {
    update,
    // The skip button: the flight lands at once.
    skip() {
      if (!flight) return;
      flight.age = FLIGHT_SECONDS;
      update(0);
    },
  };
}
