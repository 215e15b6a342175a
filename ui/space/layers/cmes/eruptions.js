// Short plasma eruptions on the Sun for CMEs that were launched but have no
// cloud yet: eight plume slots in one ribbon mesh. Illustrative.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { cmeLaunchDirection } from '../../data/science.js';
import { eruptionEvents, MAX_ERUPTIONS } from './eruption-data.js';
import { plasmaStyle } from './plasma-style.js';
import { createPlasmaGeometry, createPlasmaMaterial, setPlasmaSlot, plasmaRanges } from './plasma-material.js';
import { COARSE_BELOW_PIXELS, screenRadius } from '../../base/detail-levels.js';
import { solarAxes, educationalDirection } from './clouds.js';
import { toVector as vector, rayParts, sphereCrossings, followCmeInputs } from './geometry.js';

const SURFACE = 0.995;
const PICK_OUT = 0.25;
const PICK_RADIUS = 0.4;

function launchDirection(event, physical) {
  if (physical) {
    try {
      const d = vector(cmeLaunchDirection(event));
      return d && d.lengthSq() > 0 ? d.normalize() : null;
    } catch {
      return null;
    }
  }
  const rad = Math.PI / 180;
  return educationalDirection(solarAxes(event.referenceTime), event.longitude * rad, event.latitude * rad);
}

export function createSolarEruptions(scene) {
  const group = new THREE.Group();
  group.name = 'solar-eruptions';
  group.visible = false;
  scene?.add?.(group);
  const geometry = createPlasmaGeometry(MAX_ERUPTIONS);
  const material = createPlasmaMaterial({}, MAX_ERUPTIONS);
  // One material over the geometry's groups: each group is a range to draw.
  const mesh = new THREE.Mesh(geometry, [material]);
  mesh.name = 'eruption-plumes';
  mesh.frustumCulled = false;
  group.add(mesh);
  const records = [];
  const inputs = followCmeInputs();
  const up = new THREE.Vector3(0, 1, 0);
  const foot = new THREE.Vector3();
  const turn = new THREE.Quaternion();
  const size = new THREE.Vector3();
  const matrix = new THREE.Matrix4();

  let drawn = '';
  function draw(used, low, level) {
    const key = `${used} ${low} ${level}`;
    if (key === drawn) return;
    drawn = key;
    geometry.clearGroups();
    for (const [start, count] of used > 0 ? plasmaRanges(MAX_ERUPTIONS, used, low, level) : []) geometry.addGroup(start, count, 0);
  }

  // Low detail draws every other ribbon; a Sun smaller on screen than
  // COARSE_BELOW_PIXELS (device pixels) gives the ribbons half the segments.
  function update({ seconds, bodies, physical, inSpace: visible, reducedMotion: reduced, lowDetail: low, camera, pixelHeight }) {
    const sun = own(bodies, 'sun');
    const centre = vector(own(sun, 'position'));
    const radius = own(sun, 'radius');
    const events = visible && inputs.layerOn && centre && finite(radius) && radius > 0 ? eruptionEvents(inputs.snapshot, seconds) : [];
    records.length = 0;
    let used = 0;
    for (const { id, event, opacity } of events) {
      const direction = launchDirection(event, Boolean(physical));
      if (!direction) continue;
      foot.copy(centre).addScaledVector(direction, SURFACE * radius);
      turn.setFromUnitVectors(up, direction);
      size.setScalar(radius);
      const style = plasmaStyle(event);
      setPlasmaSlot(material, used, {
        matrix: matrix.compose(foot, turn, size),
        time: reduced ? 0 : seconds - event.start,
        opacity,
        seed: style.seed,
        strength: style.strength,
        motion: style.motion,
      });
      used += 1;
      records.push({
        id: `cme:${id}`,
        event,
        eruption: true,
        direction: direction.clone(),
        position: centre.clone().addScaledVector(direction, (1 + PICK_OUT) * radius),
        radius: PICK_RADIUS * radius,
      });
    }
    for (let i = used; i < MAX_ERUPTIONS; i += 1) setPlasmaSlot(material, i);
    const sunPixels = camera ? screenRadius(camera, centre, radius, pixelHeight) : Infinity;
    draw(used, Boolean(low), sunPixels < COARSE_BELOW_PIXELS ? 1 : 0);
    group.visible = used > 0;
  }

  function pick(ray) {
    const line = rayParts(ray);
    if (!line) return null;
    let best = null;
    for (const record of records) {
      const crossing = sphereCrossings(line, record.position, record.radius);
      if (!crossing) continue;
      const t = crossing[0] >= 0 ? crossing[0] : crossing[1];
      if (t >= 0 && (!best || t < best.distance)) best = { id: record.id, event: record.event, record, distance: t, point: line.from.clone().addScaledVector(line.along, t) };
    }
    return best;
  }

  return { update, pick, records, mesh, material };
}
