// The Earth of the scene: the day map with the city lights of the night side,
// the atmosphere, the borders, the city dots, the lights and the decorative
// stars of the Pulse view, and where they stand between the Pulse view and
// the space view.
import * as THREE from '../../vendor/three.module.js';
import { installEarthNight } from '../earth/night.js';
import { decorativeStarDirections, lonLatToXyz } from '../earth/globe-math.js';
import { EDUCATIONAL_EARTH_X, EDUCATIONAL_SUN_X } from '../../space/base/layout.js';
import { detailedSphere, screenRadius } from '../../space/base/detail-levels.js';

const ATMOSPHERE_VERTEX = `varying vec3 vNormal; varying vec3 vView;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() { vec4 mv = modelViewMatrix * vec4(position, 1.0); vNormal = normalize(normalMatrix * normal); vView = normalize(-mv.xyz); gl_Position = projectionMatrix * mv;
#include <logdepthbuf_vertex>
}`;
const ATMOSPHERE_FRAGMENT = `varying vec3 vNormal; varying vec3 vView;
#include <logdepthbuf_pars_fragment>
void main() {
#include <logdepthbuf_fragment>
float f = 1.0 - abs(dot(normalize(vNormal), normalize(vView))); gl_FragColor = vec4(0.12, 0.52, 0.94, 0.48 * f * f * f); }`;

function pointsOf(positions, material) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
  return new THREE.Points(geometry, material);
}

// earth: the Earth's group in scene; geography: { countries, places }.
export function createEarthModel({ scene, earth, renderer, geography }) {
  const textures = new THREE.TextureLoader();
  const dayMap = textures.load('assets/earth-day.jpg', undefined, undefined, () => {});
  dayMap.colorSpace = THREE.SRGBColorSpace;
  dayMap.anisotropy = Math.min(4, renderer.capabilities.getMaxAnisotropy());
  const material = new THREE.MeshPhongMaterial({ map: dayMap, shininess: 12, specular: new THREE.Color(0x214a66) });
  const night = installEarthNight(material, earth, textures);
  const globeDetail = detailedSphere(1, [96, 64], [48, 32]);
  earth.add(new THREE.Mesh(globeDetail.geometry, material));
  const ambient = new THREE.AmbientLight(0xabc6ff, 0.4);
  const sunLight = new THREE.DirectionalLight(0xe9f7ff, 2.5);
  sunLight.position.set(-3, 2, 4);
  scene.add(ambient, sunLight, sunLight.target);
  const atmosphereDetail = detailedSphere(1.025, [64, 48], [48, 32]);
  earth.add(
    new THREE.Mesh(
      atmosphereDetail.geometry,
      new THREE.ShaderMaterial({
        vertexShader: ATMOSPHERE_VERTEX,
        fragmentShader: ATMOSPHERE_FRAGMENT,
        side: THREE.BackSide,
        transparent: true,
        depthWrite: false,
        blending: THREE.AdditiveBlending,
      }),
    ),
  );

  // Borders: every ring edge as a segment.
  const borders = [];
  for (const c of geography.countries)
    for (const ring of c.rings)
      for (let i = 0; i + 1 < ring.length; i += 1) borders.push(...lonLatToXyz(ring[i][0], ring[i][1], 1.004), ...lonLatToXyz(ring[i + 1][0], ring[i + 1][1], 1.004));
  const borderGeometry = new THREE.BufferGeometry();
  borderGeometry.setAttribute('position', new THREE.Float32BufferAttribute(borders, 3));
  earth.add(new THREE.LineSegments(borderGeometry, new THREE.LineBasicMaterial({ color: 0x65c7d8, transparent: true, opacity: 0.2 })));

  // City dots, hidden at first.
  const cityMaterial = new THREE.PointsMaterial({ color: 0xa5d8d9, size: 0.002, transparent: true, opacity: 0 });
  earth.add(pointsOf(geography.places.flatMap((p) => lonLatToXyz(p.lon, p.lat, 1.009)), cityMaterial));

  // Decorative stars: decoration, not users.
  const decorativeStars = pointsOf(
    decorativeStarDirections().flatMap(([x, y, z]) => [x * 25, y * 25, z * 25]),
    new THREE.PointsMaterial({ color: 0x9cbad7, size: 0.025, transparent: true, opacity: 0.4 }),
  );
  scene.add(decorativeStars);

  const earthWorld = new THREE.Vector3();
  return {
    night,
    sunLight,
    // Where the Earth and its lights stand at this blend, and the sphere detail its size on screen needs.
    place({ blend, camera, narrow }) {
      ambient.intensity = 0.4 + (0.055 - 0.4) * blend;
      const pulseX = narrow ? 0.28 : 0.55;
      earth.position.x = pulseX + (EDUCATIONAL_EARTH_X - pulseX) * blend;
      sunLight.position.set(EDUCATIONAL_SUN_X, 2 * (1 - blend), 4 * (1 - blend));
      sunLight.target.position.set(blend * earth.position.x, 0, 0);
      decorativeStars.visible = blend < 0.99;
      earth.updateMatrixWorld(true);
      const pixels = screenRadius(camera, earth.getWorldPosition(earthWorld), 1.025 * earth.matrixWorld.getMaxScaleOnAxis(), renderer.domElement.height);
      globeDetail.choose(pixels);
      atmosphereDetail.choose(pixels);
    },
    // The city dots fade in as the camera comes close, while the names are on.
    cities(labelsOn, distance) {
      cityMaterial.opacity = labelsOn ? 0.65 * Math.min(1, Math.max(0, (3.35 - distance) / 0.3)) : 0;
    },
  };
}
