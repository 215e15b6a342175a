// The logarithmic-depth patch for the space view's own shaders.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../ui/vendor/three.module.js';
import { enableLogDepth, logDepthShaders } from '../../../../ui/space/base/depth.js';

const count = (text, chunk) => text.split(`#include <${chunk}>`).length - 1;
const VERTEX = `uniform float uTime;
void main() {
  vec4 mv = modelViewMatrix * vec4(position, 1.0);
  if (uTime > 1.0) { gl_Position = projectionMatrix * mv; return; }
  gl_Position = projectionMatrix * (mv + vec4(0.0, uTime, 0.0, 0.0));
  gl_PointSize = 2.0;
}`;
const FRAGMENT = `uniform vec3 uColor;
void main( void ) { if (uColor.r == 0.0) discard; gl_FragColor = vec4(uColor, 1.0); }`;

test('a plain shader gets every chunk, one depth write per clip assignment', () => {
  const { vertexShader, fragmentShader } = logDepthShaders(VERTEX, FRAGMENT);
  assert.equal(count(vertexShader, 'common'), 1);
  assert.equal(count(vertexShader, 'logdepthbuf_pars_vertex'), 1);
  assert.equal(count(vertexShader, 'logdepthbuf_vertex'), 2);
  assert.ok(vertexShader.indexOf('logdepthbuf_pars_vertex') < vertexShader.indexOf('void main'));
  for (const line of vertexShader.split('\n').map((l) => l.trim()).filter((l) => l.startsWith('gl_Position'))) {
    const at = vertexShader.indexOf(line);
    assert.ok(vertexShader.slice(at + line.length).trimStart().startsWith('#include <logdepthbuf_vertex>'), line);
  }
  // The early return stays after the depth write inside its branch.
  assert.match(vertexShader, /gl_Position = projectionMatrix \* mv;\n#include <logdepthbuf_vertex>\n return;/);
  assert.equal(count(fragmentShader, 'logdepthbuf_pars_fragment'), 1);
  assert.match(fragmentShader, /void main\( void \) \{\n#include <logdepthbuf_fragment>\n if \(uColor/);
});

test('shaders that carry the chunks, or were patched before, are left as they are', () => {
  const once = logDepthShaders(VERTEX, FRAGMENT);
  assert.deepEqual(logDepthShaders(once.vertexShader, once.fragmentShader), once);
  const own = {
    vertexShader: '#include <common>\n#include <logdepthbuf_pars_vertex>\nvoid main() { gl_Position = vec4(position, 1.0);\n#include <logdepthbuf_vertex>\n}',
    fragmentShader: '#include <logdepthbuf_pars_fragment>\nvoid main() {\n#include <logdepthbuf_fragment>\ngl_FragColor = vec4(1.0); }',
  };
  assert.deepEqual(logDepthShaders(own.vertexShader, own.fragmentShader), own);
  // A shader that already includes common does not get it twice.
  const withCommon = logDepthShaders('#include <common>\nvoid main() { gl_Position = vec4(position, 1.0); }', FRAGMENT);
  assert.equal(count(withCommon.vertexShader, 'common'), 1);
});

test('enableLogDepth patches the shader materials of a scene and marks them for recompilation', () => {
  const scene = new THREE.Scene();
  const shader = new THREE.ShaderMaterial({ vertexShader: VERTEX, fragmentShader: FRAGMENT });
  const second = new THREE.ShaderMaterial({ vertexShader: VERTEX, fragmentShader: FRAGMENT });
  const raw = new THREE.RawShaderMaterial({ vertexShader: VERTEX, fragmentShader: FRAGMENT });
  const basic = new THREE.MeshBasicMaterial();
  const group = new THREE.Group();
  group.add(new THREE.Mesh(new THREE.BufferGeometry(), [basic, second]));
  scene.add(new THREE.Mesh(new THREE.BufferGeometry(), shader), new THREE.Points(new THREE.BufferGeometry(), raw), group);
  const versions = [shader.version, second.version, raw.version, basic.version];
  enableLogDepth(scene);
  assert.equal(count(shader.vertexShader, 'logdepthbuf_vertex'), 2);
  assert.equal(count(second.fragmentShader, 'logdepthbuf_fragment'), 1);
  assert.equal(raw.vertexShader, VERTEX, 'raw shaders get no defines, so no chunks');
  assert.deepEqual([shader.version, second.version, raw.version, basic.version], [versions[0] + 1, versions[1] + 1, versions[2], versions[3]]);
  // Twice is once.
  enableLogDepth(scene);
  assert.equal(shader.version, versions[0] + 1);
  // A material made later is patched on its own.
  const late = new THREE.ShaderMaterial({ vertexShader: VERTEX, fragmentShader: FRAGMENT });
  enableLogDepth(late);
  assert.equal(count(late.fragmentShader, 'logdepthbuf_pars_fragment'), 1);
  enableLogDepth(null);
  enableLogDepth({});
});
