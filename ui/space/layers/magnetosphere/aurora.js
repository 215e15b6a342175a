// Auroral curtains on the Earth placed by the NOAA OVATION grid: one curtain
// per lit cell, its strength read from the previous and the new grid (two 8-bit
// textures) eased over 8 s, coloured by altitude. The curtains are one merged
// mesh, not instances: software GL pays per instance, and a full oval is
// thousands of them.
import { own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import {
  AURORA_CELLS, AURORA_COLUMNS, AURORA_ROWS, CURTAIN_BOTTOM_KM, CURTAIN_TOP_KM, EMISSION,
  auroraPhase, auroraStatus, auroraStatusText, curtainCells, decodeAurora,
} from '../../data/aurora-data.js';
import { mountInto } from '../../base/mount.js';
import { PULSE_SESSION_CLEARED, listen } from '../../../shared/events.js';

const EARTH_KM = 6371.0084;
const EASE_MS = 8000;
const STATUS_MS = 1000;
const JUMP_SECONDS = 120;
const MAX_CURTAINS = AURORA_COLUMNS * Math.ceil(AURORA_ROWS / 2);

const f = (x) => x.toFixed(4);
const band = ({ gain, centre, width }) => `${f(gain)} * exp(-pow((h - ${f(centre)}) / ${f(width)}, 2.0))`;

const vertexShader = `
attribute vec2 cell;
uniform sampler2D uPrevious;
uniform sampler2D uNext;
uniform float uMix;
uniform float uPhase;
uniform float uNorth;
uniform float uSouth;
uniform vec3 uSun;
varying float vAltitude;
varying float vStrength;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  float lon = cell.x + position.x;
  float row = (cell.y + 90.5) / ${AURORA_ROWS}.0;
  vec2 uv = vec2((lon + 0.5) / ${AURORA_COLUMNS}.0, row);
  // The quad's other longitude edge: every corner decides alike whether it is dark.
  vec2 across = vec2((cell.x + 1.5 - position.x) / ${AURORA_COLUMNS}.0, row);
  float p = mix(texture2D(uPrevious, uv).r, texture2D(uNext, uv).r, uMix) * 2.55;
  float q = mix(texture2D(uPrevious, across).r, texture2D(uNext, across).r, uMix);
  float hemisphere = cell.y >= 0.0 ? uNorth : uSouth;
  if (max(p, q) * hemisphere <= 0.0) {
    // Dark on both edges: off screen, no fragments.
    gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
    return;
  }
  float altitude = mix(${f(CURTAIN_BOTTOM_KM)}, ${f(CURTAIN_TOP_KM)}, position.y);
  // Folds wave along the oval; illustrative, not a measured geometry.
  float fold = 0.55 * sin(radians(lon) * 14.0 + 0.05 * uPhase + cell.y) + 0.25 * sin(radians(lon) * 37.0 - 0.09 * uPhase);
  float lat = radians(cell.y + fold * (0.4 + position.y));
  float l = radians(lon);
  vec3 dir = vec3(cos(lat) * cos(l), sin(lat), -cos(lat) * sin(l));
  float day = smoothstep(-0.12, 0.12, dot(dir, uSun));
  vStrength = p * hemisphere * mix(1.0, 0.08, day);
  vAltitude = altitude;
  vec4 mv = modelViewMatrix * vec4(dir * (1.0 + altitude / ${f(EARTH_KM)}), 1.0);
  gl_Position = projectionMatrix * mv;
#include <logdepthbuf_vertex>
}`;

const fragmentShader = `
uniform float uOpacity;
varying float vAltitude;
varying float vStrength;
#include <logdepthbuf_pars_fragment>
void main() {
#include <logdepthbuf_fragment>
  float h = vAltitude;
  float edge = smoothstep(${f(EMISSION.fadeIn[0])}, ${f(EMISSION.fadeIn[1])}, h) * (1.0 - smoothstep(${f(EMISSION.fadeOut[0])}, ${f(EMISSION.fadeOut[1])}, h));
  float green = ${band(EMISSION.green)} * edge;
  float red = ${band(EMISSION.red)} * edge;
  float violet = ${band(EMISSION.violet)} * edge;
  vec3 colour = green * vec3(0.32, 1.0, 0.56) + red * vec3(1.0, 0.24, 0.32) + violet * vec3(0.62, 0.36, 1.0);
  float alpha = clamp(vStrength * (green + red + violet) * uOpacity, 0.0, 1.0);
  gl_FragColor = vec4(colour, alpha);
}`;

function gridTexture() {
  const texture = new THREE.DataTexture(new Uint8Array(AURORA_CELLS), AURORA_COLUMNS, AURORA_ROWS, THREE.RedFormat, THREE.UnsignedByteType);
  texture.magFilter = THREE.LinearFilter;
  texture.minFilter = THREE.LinearFilter;
  texture.wrapS = THREE.RepeatWrapping;
  texture.wrapT = THREE.ClampToEdgeWrapping;
  texture.generateMipmaps = false;
  texture.needsUpdate = true;
  return texture;
}

// Every curtain a quad one degree of longitude wide, bottom to top of the
// curtain heights; `cell` repeats the curtain's cell on its four corners.
function curtainGeometry() {
  const geometry = new THREE.BufferGeometry();
  const corners = new Float32Array(MAX_CURTAINS * 12);
  const index = new Uint32Array(MAX_CURTAINS * 6);
  for (let i = 0; i < MAX_CURTAINS; i += 1) {
    corners.set([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0], i * 12);
    const v = i * 4;
    index.set([v, v + 1, v + 2, v + 2, v + 1, v + 3], i * 6);
  }
  geometry.setAttribute('position', new THREE.BufferAttribute(corners, 3));
  geometry.setIndex(new THREE.BufferAttribute(index, 1));
  const cells = new THREE.BufferAttribute(new Float32Array(MAX_CURTAINS * 8), 2);
  cells.setUsage(THREE.DynamicDrawUsage);
  geometry.setAttribute('cell', cells);
  geometry.setDrawRange(0, 0);
  return geometry;
}

// Spreads curtainCells' pairs onto the four corners of each quad, in place.
function spreadCells(cells, count) {
  for (let i = count - 1; i >= 0; i -= 1) {
    const lon = cells[i * 2];
    const lat = cells[i * 2 + 1];
    for (let k = 3; k >= 0; k -= 1) {
      cells[i * 8 + k * 2] = lon;
      cells[i * 8 + k * 2 + 1] = lat;
    }
  }
}

const dataKey = (data) => {
  const grid = own(data, 'grid');
  return typeof grid === 'string' ? grid : own(data, 'points');
};

export function createAurora(earthMesh) {
  const previous = gridTexture();
  const next = gridTexture();
  const geometry = curtainGeometry();
  const material = new THREE.ShaderMaterial({
    vertexShader,
    fragmentShader,
    uniforms: {
      uPrevious: { value: previous },
      uNext: { value: next },
      uMix: { value: 1 },
      uPhase: { value: 0 },
      uNorth: { value: 1 },
      uSouth: { value: 1 },
      uSun: { value: new THREE.Vector3(1, 0, 0) },
      uOpacity: { value: 0 },
    },
    transparent: true,
    depthWrite: false,
    side: THREE.DoubleSide,
    // Additive light sums the same in one pass as in three.js's back-then-front two.
    forceSinglePass: true,
    blending: THREE.AdditiveBlending,
  });
  const mesh = new THREE.Mesh(geometry, material);
  mesh.name = 'aurora';
  mesh.frustumCulled = false;
  mesh.visible = false;
  earthMesh?.add?.(mesh);

  const status = document.createElement('p');
  status.id = 'aurora-source-status';
  status.className = 'aurora-source-status';
  status.textContent = 'OVATION unavailable for this time. No aurora reconstructed.';
  mountInto('solar-panel', status);

  let grids = { previous: null, next: null };
  let curtains = 0;
  let key;
  let shown = false;
  let easeStart = -Infinity;
  let statusAt = -Infinity;
  let statusTime = null;
  let saidAvailable = false;
  const sun = new THREE.Vector3();

  function load(grid, snap) {
    const first = grids.next === null;
    grids = { previous: first || snap ? grid : grids.next, next: grid };
    previous.image.data.set(grids.previous);
    next.image.data.set(grids.next);
    previous.needsUpdate = true;
    next.needsUpdate = true;
    easeStart = first || snap ? -Infinity : performance.now();
    const cells = geometry.attributes.cell;
    curtains = curtainCells(grids.previous, grids.next, cells.array);
    spreadCells(cells.array, curtains);
    cells.clearUpdateRanges();
    cells.addUpdateRange(0, curtains * 8);
    cells.needsUpdate = true;
    geometry.setDrawRange(0, curtains * 6);
  }

  function say(text, time) {
    statusAt = performance.now();
    statusTime = time;
    if (status.textContent !== text) status.textContent = text;
  }

  listen(PULSE_SESSION_CLEARED, () => {
    grids = { previous: null, next: null };
    key = undefined;
    shown = false;
    curtains = 0;
    geometry.setDrawRange(0, 0);
    mesh.visible = false;
    saidAvailable = false;
    say('Aurora forecast unavailable.', null);
  });

  return {
    mesh,
    get count() {
      return shown ? curtains : 0;
    },
    updateData(snapshot, time) {
      const seconds = Number.isFinite(time) && time > 1e11 ? time / 1000 : time;
      const live = own(snapshot, 'live') !== false;
      const feed = own(own(snapshot, 'feeds'), 'aurora');
      const state = auroraStatus(feed, seconds, live);
      const now = performance.now();
      // Throttled, but a forecast that comes or goes is said at once.
      if (now - statusAt >= STATUS_MS || statusTime === null || Math.abs(seconds - statusTime) > JUMP_SECONDS || state.available !== saidAvailable) {
        saidAvailable = state.available;
        say(auroraStatusText(state), seconds);
      }
      shown = false;
      if (!state.available) return;
      const data = own(feed, 'data');
      const incoming = dataKey(data);
      if (incoming !== key) {
        const grid = decodeAurora(data);
        if (grid) {
          key = incoming;
          load(grid, !live);
        }
      }
      shown = grids.next !== null && incoming === key;
    },
    update(seconds, blend, reduced, layers, sunPosition) {
      const u = material.uniforms;
      u.uPhase.value = auroraPhase(seconds, reduced);
      u.uMix.value = reduced ? 1 : Math.min(1, Math.max(0, (performance.now() - easeStart) / EASE_MS));
      const north = own(layers, 'north') !== false;
      const south = own(layers, 'south') !== false;
      u.uNorth.value = north ? 1 : 0;
      u.uSouth.value = south ? 1 : 0;
      const b = Number.isFinite(blend) ? Math.min(1, Math.max(0, blend)) : 0;
      u.uOpacity.value = b;
      if (sunPosition && Number.isFinite(sunPosition.x) && earthMesh?.worldToLocal) {
        // The Earth's centre is its own origin, so the local point is the direction.
        earthMesh.worldToLocal(sun.set(sunPosition.x, sunPosition.y, sunPosition.z));
        if (sun.lengthSq() > 0) u.uSun.value.copy(sun.normalize());
      }
      mesh.visible = b > 0 && shown && curtains > 0 && (north || south);
    },
  };
}
