// The planet-model reader against a model of the asset writer and its mutated copies.
import test from 'node:test';
import assert from 'node:assert/strict';
import { parsePlanetModel } from '../../../../ui/space/sky/planet-models.js';
import { sphereMesh, ringMesh, writeGlb } from '../../../../scripts/page-assets/glb.mjs';

const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4]);
const scaled = (mesh, s) => ({ ...mesh, positions: mesh.positions.map((v) => v * s) });
const model = () => writeGlb([
  { name: 'planet', ...scaled(sphereMesh(), 2439.4), png: PNG },
  { name: 'ring', ...scaled(ringMesh(1.24, 2.27), 2439.4), png: PNG, doubleSided: true },
]);

function split(glb) {
  const jsonLength = glb.readUInt32LE(12);
  return { json: JSON.parse(glb.subarray(20, 20 + jsonLength).toString('utf8')), bin: Buffer.from(glb.subarray(28 + jsonLength)) };
}

function join(json, bin, binType = 0x004e4942) {
  let text = Buffer.from(JSON.stringify(json));
  text = Buffer.concat([text, Buffer.alloc((4 - (text.length % 4)) % 4, 0x20)]);
  const head = Buffer.alloc(28);
  head.writeUInt32LE(0x46546c67, 0); head.writeUInt32LE(2, 4); head.writeUInt32LE(20 + text.length + 8 + bin.length, 8);
  head.writeUInt32LE(text.length, 12); head.writeUInt32LE(0x4e4f534a, 16);
  const binHead = Buffer.alloc(8);
  binHead.writeUInt32LE(bin.length, 0); binHead.writeUInt32LE(binType, 4);
  return Buffer.concat([head.subarray(0, 20), text, binHead, bin]);
}

const mutated = (change) => {
  const { json, bin } = split(model());
  const binType = change(json, bin);
  return join(json, bin, binType ?? 0x004e4942);
};

test('a written model reads back at radius 1 with its ring at the planet\'s scale', () => {
  const glb = model();
  const planet = parsePlanetModel(glb);
  assert.equal(planet.positions.length, 65 * 33 * 3);
  let radius = 0;
  for (let i = 0; i < planet.positions.length; i += 3) radius = Math.max(radius, Math.hypot(planet.positions[i], planet.positions[i + 1], planet.positions[i + 2]));
  assert.ok(Math.abs(radius - 1) < 1e-6, `radius ${radius}`);
  assert.ok(Math.abs(planet.scale - 2439.4) < 0.01);
  assert.deepEqual(planet.rotation, [0, 0, 0, 1]);
  assert.deepEqual(Buffer.from(planet.png), PNG);
  const ring = parsePlanetModel(glb.buffer.slice(glb.byteOffset, glb.byteOffset + glb.byteLength), 1, planet.scale);
  assert.ok(Math.abs(Math.hypot(ring.positions[3], ring.positions[5]) - 2.27) < 1e-5, 'outer edge');
});

test('damaged and unsupported models fail with their sentences', () => {
  const positionAccessor = (json) => json.accessors[json.meshes[0].primitives[0].attributes.POSITION];
  const cases = [
    ['27 bytes', Buffer.alloc(27), 'Invalid model size'],
    ['wrong magic', (() => { const b = model(); b.writeUInt32LE(0, 0); return b; })(), 'Invalid GLB'],
    ['length not the buffer\'s', Buffer.concat([model(), Buffer.alloc(4)]), 'Invalid GLB'],
    ['second chunk not binary', mutated(() => 0x4e4f534a), 'Unsupported model'],
    ['a required extension', mutated((json) => { json.extensionsRequired = ['KHR_draco_mesh_compression']; }), 'Unsupported model'],
    ['four meshes', mutated((json) => { json.meshes.push(json.meshes[0], json.meshes[0]); }), 'Unsupported model'],
    ['lines', mutated((json) => { json.meshes[0].primitives[0].mode = 1; }), 'Unsupported topology'],
    ['20,001 positions', mutated((json) => { positionAccessor(json).count = 20001; }), 'Unsupported accessor'],
    ['sparse', mutated((json) => { positionAccessor(json).sparse = {}; }), 'Unsupported accessor'],
    ['stride below the element', mutated((json) => { json.bufferViews[positionAccessor(json).bufferView].byteStride = 8; }), 'Invalid accessor bounds'],
    ['past the view', mutated((json) => { positionAccessor(json).byteOffset = 4; }), 'Invalid accessor bounds'],
    ['an index past the last vertex', mutated((json, bin) => {
      const accessor = json.accessors[json.meshes[0].primitives[0].indices];
      bin.writeUInt16LE(65 * 33, json.bufferViews[accessor.bufferView].byteOffset);
    }), 'Mismatched geometry'],
    ['a NaN position', mutated((json, bin) => { bin.writeFloatLE(NaN, json.bufferViews[positionAccessor(json).bufferView].byteOffset); }), 'Non-finite geometry'],
    ['rotation of length 1.001', mutated((json) => { json.nodes[0].rotation = [0, 0, 0, 1.001]; }), 'Invalid rotation'],
    ['a JPEG texture', mutated((json) => { json.images[0].mimeType = 'image/jpeg'; }), 'Invalid texture'],
    ['a texture by URI', mutated((json) => { json.images[0] = { uri: 'file:///etc/passwd', mimeType: 'image/png' }; }), 'Invalid texture'],
    ['a zero scale', mutated((json, bin) => {
      const view = json.bufferViews[positionAccessor(json).bufferView];
      for (let at = view.byteOffset; at < view.byteOffset + view.byteLength; at += 12) bin.writeFloatLE(0, at + 4);
    }), 'Invalid model radius'],
  ];
  for (const [name, bytes, sentence] of cases) assert.throws(() => parsePlanetModel(bytes), { message: sentence }, name);
  assert.throws(() => parsePlanetModel(model(), 5), { message: 'Unsupported model' });
  assert.throws(() => parsePlanetModel(model(), 0.5), { message: 'Unsupported model' });
});
