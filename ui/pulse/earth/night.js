// City lights on the night side. They show only in the space view, where the
// Sun has a place; in the Pulse view the night term stays off.
import * as THREE from '../../vendor/three.module.js';

export function installEarthNight(material, group, textureLoader = new THREE.TextureLoader()) {
  const uniforms = { uNightVisible: { value: 0 }, uSunDirection: { value: new THREE.Vector3(1, 0, 0) } };
  const night = textureLoader.load('assets/earth-night-city-lights.jpg', undefined, undefined, () => {});
  night.colorSpace = THREE.SRGBColorSpace;
  material.emissiveMap = night;
  material.emissive = new THREE.Color(0xffffff);
  material.emissiveIntensity = 0.8;
  material.onBeforeCompile = (shader) => {
    Object.assign(shader.uniforms, uniforms);
    shader.vertexShader = shader.vertexShader
      .replace('#include <common>', '#include <common>\nvarying vec3 vEarthNormal;')
      .replace('#include <beginnormal_vertex>', '#include <beginnormal_vertex>\nvEarthNormal = normalize(normal);');
    shader.fragmentShader = shader.fragmentShader
      .replace('#include <common>', '#include <common>\nvarying vec3 vEarthNormal;\nuniform float uNightVisible;\nuniform vec3 uSunDirection;')
      .replace(
        '#include <emissivemap_fragment>',
        '#include <emissivemap_fragment>\ntotalEmissiveRadiance *= uNightVisible * (1.0 - smoothstep(-0.08, 0.04, dot(normalize(vEarthNormal), normalize(uSunDirection))));',
      );
  };
  const inverse = new THREE.Quaternion();
  return {
    texture: night,
    // The night side shows in the space view, where the Sun has a place.
    update({ inSpace, bodies }) {
      const sunWorld = inSpace ? bodies.sun?.position : null;
      uniforms.uNightVisible.value = sunWorld ? 1 : 0;
      if (!sunWorld) return;
      group.getWorldQuaternion(inverse).invert();
      const earthWorld = new THREE.Vector3();
      group.getWorldPosition(earthWorld);
      uniforms.uSunDirection.value.set(sunWorld.x, sunWorld.y, sunWorld.z).sub(earthWorld).applyQuaternion(inverse).normalize();
    },
  };
}
