// The journey of an incoming Pulse: an arc from the sender's country to the
// user's, the camera riding along, a flash and the celebration on arrival.
import * as THREE from '../../vendor/three.module.js';
import { greatCircle } from './globe-math.js';
import { seasonOf } from '../seasons/seasons.js';

const MOOD_COLORS = new Map([
  ['great', '#ffe39b'],
  ['good', '#8ef5d6'],
  ['normal', '#8bdfff'],
  ['bad', '#d4b2fa'],
  ['sad', '#99b9ff'],
]);

export function journeyColor(mood) {
  const season = seasonOf(mood);
  if (season) return season.color;
  return (typeof mood === 'string' && MOOD_COLORS.get(mood)) || '#8bdfff';
}

// options: { earth, point(code, r) → [x, y, z] | null, geography, getCamera, setCamera,
//            inSpace(), reduced(), celebrate(event), userCountry() }
export function createReceiveJourney({ earth, point, getCamera, setCamera, inSpace, reduced, celebrate, userCountry }) {
  let journey = null;
  let flash = null;

  function disposeObject(object) {
    earth.remove(object);
    object.traverse((o) => {
      if (o.geometry) o.geometry.dispose();
      if (o.material) o.material.dispose();
    });
  }

  // The flash: a band of light at polar angle uBand that sweeps from the north pole.
  function startFlash(color) {
    if (flash) disposeObject(flash.mesh);
    const material = new THREE.ShaderMaterial({
      uniforms: { uColor: { value: new THREE.Color(color) }, uBand: { value: 0 }, uStrength: { value: 0 } },
      vertexShader: `varying float vPolar;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  vPolar = acos(clamp(normalize(position).y, -1.0, 1.0));
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  #include <logdepthbuf_vertex>
}`,
      fragmentShader: `uniform vec3 uColor;
uniform float uBand;
uniform float uStrength;
varying float vPolar;
#include <logdepthbuf_pars_fragment>
void main() {
  #include <logdepthbuf_fragment>
  float a = uStrength * (1.0 - smoothstep(0.0, 0.25, abs(vPolar - uBand)));
  gl_FragColor = vec4(uColor * a, a);
}`,
      transparent: true,
      depthWrite: false,
      blending: THREE.AdditiveBlending,
      side: THREE.DoubleSide,
    });
    const mesh = new THREE.Mesh(new THREE.SphereGeometry(1.025, 48, 32), material);
    earth.add(mesh);
    flash = { mesh, start: null };
  }

  function arrive(event, color) {
    startFlash(color);
    celebrate(event);
  }

  function start(event) {
    if (inSpace()) return false;
    cancel();
    const color = journeyColor(event.mood);
    const from = point(event.country, 1);
    const to = point(userCountry(), 1);
    if (!from || !to || reduced()) {
      arrive(event, color);
      return true;
    }
    const points = greatCircle(from, to, 80, (i) => 1.02 + 0.18 * Math.sin((Math.PI * i) / 80)).map((p) => new THREE.Vector3(...p));
    const line = new THREE.Line(
      new THREE.BufferGeometry().setFromPoints(points),
      new THREE.LineBasicMaterial({ color: new THREE.Color(color), transparent: true, opacity: 0.45 }),
    );
    const tip = new THREE.Mesh(new THREE.SphereGeometry(0.018, 16, 12), new THREE.MeshBasicMaterial({ color: new THREE.Color(color) }));
    const group = new THREE.Group();
    group.add(line, tip);
    earth.add(group);
    journey = { event, color, points, group, tip, camera: getCamera(), start: null, arrived: false, returned: false };
    return true;
  }

  function cancel() {
    if (!journey) return;
    disposeObject(journey.group);
    if (!journey.returned) setCamera(journey.camera);
    journey = null;
  }

  function update(time) {
    if (flash) {
      if (flash.start === null) flash.start = time;
      const age = (time - flash.start) / 1000;
      if (age >= 4) {
        disposeObject(flash.mesh);
        flash = null;
      } else {
        const t = age / 4;
        flash.mesh.material.uniforms.uBand.value = t * Math.PI;
        flash.mesh.material.uniforms.uStrength.value = 0.35 * Math.sin(Math.PI * t);
      }
    }
    if (!journey) return;
    if (journey.start === null) journey.start = time;
    const a = (time - journey.start) / 1000;
    const u = Math.min(1, Math.max(0, (a - 1.5) / 5));
    const index = Math.round(u * 80);
    const at = journey.points[index];
    journey.tip.position.copy(at);
    if (a < 6.5) {
      const lon = Math.atan2(-at.z, at.x);
      const lat = Math.asin(Math.min(1, Math.max(-1, at.y / at.length())));
      setCamera({ yaw: -Math.PI / 2 - lon, pitch: lat, distance: 3.8 });
    } else if (!journey.arrived) {
      journey.arrived = true;
      arrive(journey.event, journey.color);
    }
    if (a >= 8 && !journey.returned) {
      journey.returned = true;
      setCamera(journey.camera);
    }
    if (a >= 10) {
      disposeObject(journey.group);
      journey = null;
    }
  }

  return {
    start,
    cancel,
    update,
    get running() {
      return journey !== null;
    },
    clear() {
      cancel();
      if (flash) {
        disposeObject(flash.mesh);
        flash = null;
      }
    },
  };
}
