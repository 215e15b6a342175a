// Low quality (and mining) draws the frame without multisampling: into a plain
// target the size of the canvas, then copied onto it. Software GL works every
// triangle of a multisampled frame once per sample, so this is most of what a
// weak machine can save; edges lose their antialiasing, nothing else changes.
//
// The target stores what the canvas would: three.js writes sRGB-encoded colours
// and blends them as stored only for the canvas or an XR target, so the target
// is marked as one with an sRGB texture, kept in plain RGBA8 (no encoding on
// write, no decoding on read); the copy passes the stored values through.
import * as THREE from '../../vendor/three.module.js';

const COPY_VERTEX = `
varying vec2 vUv;
void main() {
  vUv = uv;
  gl_Position = vec4(position.xy, 0.0, 1.0);
}`;

const COPY_FRAGMENT = `
uniform sampler2D frame;
varying vec2 vUv;
void main() {
  gl_FragColor = texture2D(frame, vUv);
}`;

export function createPlainOutput(renderer) {
  const size = new THREE.Vector2();
  const material = new THREE.ShaderMaterial({
    uniforms: { frame: { value: null } },
    vertexShader: COPY_VERTEX,
    fragmentShader: COPY_FRAGMENT,
    blending: THREE.NoBlending,
    depthTest: false,
    depthWrite: false,
    toneMapped: false,
  });
  const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), material);
  quad.frustumCulled = false;
  const copyScene = new THREE.Scene();
  copyScene.add(quad);
  const copyCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);
  let target = null;

  function plainTarget() {
    renderer.getDrawingBufferSize(size);
    if (target && (target.width !== size.x || target.height !== size.y)) target.setSize(size.x, size.y);
    if (target) return target;
    target = new THREE.WebGLRenderTarget(size.x, size.y, { samples: 0, depthBuffer: true });
    target.texture.colorSpace = THREE.SRGBColorSpace;
    target.texture.internalFormat = 'RGBA8';
    target.isXRRenderTarget = true;
    material.uniforms.frame.value = target.texture;
    return target;
  }

  return {
    get active() {
      return target !== null;
    },
    // Draws `scene` onto the canvas, through the plain target when `plain`.
    render(scene, camera, plain) {
      if (!plain) {
        if (target) {
          target.dispose();
          target = null;
        }
        renderer.render(scene, camera);
        return;
      }
      renderer.setRenderTarget(plainTarget());
      renderer.render(scene, camera);
      renderer.setRenderTarget(null);
      renderer.render(copyScene, copyCamera);
    },
  };
}
