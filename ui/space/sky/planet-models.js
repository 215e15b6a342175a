// The reader of the planet models: binary glTF 2.0 with one textured triangle
// mesh, every offset and count checked before a byte is read; and the swap of
// a planet's sphere for its model.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';

const GLB_MAGIC = 0x46546c67;
const CHUNK_JSON = 0x4e4f534a;
const CHUNK_BIN = 0x004e4942;
const MIN_BYTES = 28;
const MAX_BYTES = 24000000;
const MAX_JSON = 500000;
const MAX_VERTICES = 20000;
const MAX_INDICES = 100000;
const FLOAT = 5126;
const UNSIGNED_SHORT = 5123;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

const fail = (sentence) => { throw new Error(sentence); };
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const index = (value) => (Number.isInteger(value) && value >= 0 ? value : null);
const item = (list, i) => (Array.isArray(list) && index(i) !== null && i < list.length ? list[i] : undefined);

function bytesOf(buffer) {
  if (buffer instanceof Uint8Array) return buffer;
  if (buffer instanceof ArrayBuffer) return new Uint8Array(buffer);
  if (ArrayBuffer.isView(buffer)) return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  return fail('Invalid model size');
}

// A view of buffer 0 as [start, length] inside the binary chunk, or null.
function viewRange(json, viewIndex, binLength) {
  const view = item(own(json, 'bufferViews'), viewIndex);
  if (!isObject(view) || own(view, 'buffer') !== 0) return null;
  const offset = own(view, 'byteOffset') ?? 0;
  const length = own(view, 'byteLength');
  if (index(offset) === null || index(length) === null || offset + length > binLength) return null;
  return { view, offset, length };
}

function readAccessor(json, bin, accessorIndex, want) {
  const accessor = item(own(json, 'accessors'), accessorIndex);
  if (!isObject(accessor) || own(accessor, 'sparse') !== undefined) fail('Unsupported accessor');
  const count = own(accessor, 'count');
  if (own(accessor, 'componentType') !== want.component || own(accessor, 'type') !== want.type) fail('Unsupported accessor');
  if (!Number.isInteger(count) || count < 1 || count > want.max) fail('Unsupported accessor');
  const viewIndex = own(accessor, 'bufferView');
  const view = item(own(json, 'bufferViews'), viewIndex);
  if (!isObject(view) || own(view, 'buffer') !== 0) fail('Unsupported accessor');
  const range = viewRange(json, viewIndex, bin.byteLength);
  const accessorOffset = own(accessor, 'byteOffset') ?? 0;
  if (range === null || index(accessorOffset) === null) fail('Invalid accessor bounds');
  const componentBytes = want.component === FLOAT ? 4 : 2;
  const elementBytes = componentBytes * want.size;
  const stride = own(view, 'byteStride') ?? elementBytes;
  if (!Number.isInteger(stride) || stride < elementBytes) fail('Invalid accessor bounds');
  const end = accessorOffset + (count - 1) * stride + elementBytes;
  if (end > range.length || range.offset + end > bin.byteLength) fail('Invalid accessor bounds');
  const data = new DataView(bin.buffer, bin.byteOffset + range.offset + accessorOffset);
  const out = want.component === FLOAT ? new Float32Array(count * want.size) : new Uint16Array(count);
  for (let i = 0; i < count; i += 1) {
    for (let c = 0; c < want.size; c += 1) {
      const at = i * stride + c * componentBytes;
      const value = want.component === FLOAT ? data.getFloat32(at, true) : data.getUint16(at, true);
      if (!Number.isFinite(value)) fail('Non-finite geometry');
      out[i * want.size + c] = value;
    }
  }
  return out;
}

function texturePng(json, bin, primitive) {
  const material = item(own(json, 'materials'), own(primitive, 'material'));
  const textureRef = own(own(material, 'pbrMetallicRoughness'), 'baseColorTexture');
  const texture = item(own(json, 'textures'), own(textureRef, 'index'));
  const image = item(own(json, 'images'), own(texture, 'source'));
  if (!isObject(image) || own(image, 'mimeType') !== 'image/png' || own(image, 'uri') !== undefined) fail('Invalid texture');
  const range = viewRange(json, own(image, 'bufferView'), bin.byteLength);
  if (range === null || range.length < PNG_SIGNATURE.length) fail('Invalid texture');
  const png = bin.subarray(range.offset, range.offset + range.length);
  if (!PNG_SIGNATURE.every((byte, i) => png[i] === byte)) fail('Invalid texture');
  return png;
}

function nodeRotation(json, meshIndex) {
  const nodes = own(json, 'nodes');
  const node = Array.isArray(nodes) ? nodes.find((n) => own(n, 'mesh') === meshIndex) : undefined;
  const rotation = own(node, 'rotation') ?? [0, 0, 0, 1];
  if (!Array.isArray(rotation) || rotation.length !== 4 || !rotation.every((q) => typeof q === 'number' && Number.isFinite(q))) {
    fail('Invalid rotation');
  }
  if (Math.abs(Math.hypot(...rotation) - 1) > 0.0001) fail('Invalid rotation');
  return rotation.slice();
}

// buffer: the GLB bytes; referenceScale: the planet's scale when reading its ring.
export function parsePlanetModel(buffer, meshIndex = 0, referenceScale = undefined) {
  const bytes = bytesOf(buffer);
  if (bytes.byteLength < MIN_BYTES || bytes.byteLength > MAX_BYTES) fail('Invalid model size');
  const head = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (head.getUint32(0, true) !== GLB_MAGIC || head.getUint32(4, true) !== 2
      || head.getUint32(8, true) !== bytes.byteLength || head.getUint32(16, true) !== CHUNK_JSON) fail('Invalid GLB');
  const jsonLength = head.getUint32(12, true);
  const binHeader = 20 + jsonLength;
  if (jsonLength > MAX_JSON || binHeader + 8 > bytes.byteLength) fail('Invalid model metadata');
  let json;
  try {
    json = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes.subarray(20, binHeader)));
  } catch {
    fail('Invalid model metadata');
  }
  if (!isObject(json)) fail('Invalid model metadata');
  const binLength = head.getUint32(binHeader, true);
  if (head.getUint32(binHeader + 4, true) !== CHUNK_BIN || binHeader + 8 + binLength > bytes.byteLength) fail('Unsupported model');
  const bin = bytes.subarray(binHeader + 8, binHeader + 8 + binLength);
  const required = own(json, 'extensionsRequired');
  if (required !== undefined && !(Array.isArray(required) && required.length === 0)) fail('Unsupported model');
  const meshes = own(json, 'meshes');
  if (!Array.isArray(meshes) || meshes.length < 1 || meshes.length > 3 || index(meshIndex) === null) fail('Unsupported model');
  const primitives = own(item(meshes, meshIndex), 'primitives');
  if (!Array.isArray(primitives) || primitives.length !== 1 || !isObject(primitives[0])) fail('Unsupported model');
  const primitive = primitives[0];
  const mode = own(primitive, 'mode');
  if (mode !== undefined && mode !== 4) fail('Unsupported topology');
  const attributes = own(primitive, 'attributes');
  const positions = readAccessor(json, bin, own(attributes, 'POSITION'), { component: FLOAT, type: 'VEC3', size: 3, max: MAX_VERTICES });
  const normals = readAccessor(json, bin, own(attributes, 'NORMAL'), { component: FLOAT, type: 'VEC3', size: 3, max: MAX_VERTICES });
  const uvs = readAccessor(json, bin, own(attributes, 'TEXCOORD_0'), { component: FLOAT, type: 'VEC2', size: 2, max: MAX_VERTICES });
  const indices = readAccessor(json, bin, own(primitive, 'indices'), { component: UNSIGNED_SHORT, type: 'SCALAR', size: 1, max: MAX_INDICES });
  const vertices = positions.length / 3;
  if (normals.length !== positions.length || uvs.length !== vertices * 2 || indices.some((i) => i >= vertices)) fail('Mismatched geometry');
  let scale = referenceScale;
  if (scale === undefined || scale === null) {
    const extent = [0, 0, 0];
    for (let i = 0; i < positions.length; i += 1) extent[i % 3] = Math.max(extent[i % 3], Math.abs(positions[i]));
    scale = Math.cbrt(extent[0] * extent[1] * extent[2]);
  }
  if (typeof scale !== 'number' || !Number.isFinite(scale) || scale <= 0) fail('Invalid model radius');
  for (let i = 0; i < positions.length; i += 1) positions[i] /= scale;
  const png = texturePng(json, bin, primitive);
  const rotation = nodeRotation(json, meshIndex);
  return { positions, normals, uvs, indices, scale, rotation, png };
}

// The planets that ship a model, with the model names of their sources.
export const nasaModels = Object.freeze({
  mercury: 'Mercury_1_4878',
  venus: 'Venus_1_12103',
  mars: 'Mars_1_6792',
  jupiter: 'Jupiter_1_142984',
  saturn: 'Saturn_1_120536',
  uranus: 'Uranus_1_51118',
  neptune: 'Neptune_1_49528',
  pluto: 'Pluto_1_2374',
});

// What the shipped models are, as their records (planet-model-sources.json) say.
export const MODEL_CLASSIFICATION = 'Visual model from the planet maps of Debian stellarium-data, not live imagery; texture epoch and longitude registration unspecified';
// Mercury's, Venus's, Jupiter's and Saturn's maps are drawn by the build, not taken from a package.
export const DRAWN_MODEL_CLASSIFICATION = 'Visual model with a map drawn by the build in the catalogue colour, not imagery; its surface features are illustrative';
const DRAWN_MODELS = new Set(['mercury', 'venus', 'jupiter', 'saturn']);
export const modelClassification = (id) => (DRAWN_MODELS.has(id) ? DRAWN_MODEL_CLASSIFICATION : MODEL_CLASSIFICATION);

const HELD = 3;
const MAX_TEXTURE = 2048;

async function decodeTexture(png) {
  let bitmap = await createImageBitmap(new Blob([png], { type: 'image/png' }));
  const side = Math.max(bitmap.width, bitmap.height);
  if (side > MAX_TEXTURE) {
    const k = MAX_TEXTURE / side;
    const resized = await createImageBitmap(bitmap, {
      resizeWidth: Math.max(1, Math.round(bitmap.width * k)),
      resizeHeight: Math.max(1, Math.round(bitmap.height * k)),
      resizeQuality: 'high',
    });
    bitmap.close();
    bitmap = resized;
  }
  const texture = new THREE.Texture(bitmap);
  texture.colorSpace = THREE.SRGBColorSpace;
  texture.flipY = false;
  texture.needsUpdate = true;
  return texture;
}

function geometryOf(model) {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(model.positions, 3));
  geometry.setAttribute('normal', new THREE.BufferAttribute(model.normals, 3));
  geometry.setAttribute('uv', new THREE.BufferAttribute(model.uvs, 2));
  geometry.setIndex(new THREE.BufferAttribute(model.indices, 1));
  const [x, y, z, w] = model.rotation;
  geometry.applyQuaternion(new THREE.Quaternion(x, y, z, w));
  geometry.computeBoundingSphere();
  return geometry;
}

function release(texture) {
  const image = texture?.image;
  texture?.dispose();
  if (image && typeof image.close === 'function') image.close();
}

// Swaps a planet's sphere for its model on demand and back again, holding at
// most three models (least recently shown goes first). A sphere mesh keeps in
// userData: `color` (its table colour) and, for Saturn, `placeholderRing`.
// fetchAsset(url) → Response (default: fetch).
export function createPlanetVisuals(fetchAsset = (url) => fetch(url)) {
  const held = new Map();
  const running = new Map();

  function restore(entry) {
    const { mesh } = entry;
    mesh.geometry = entry.sphere;
    mesh.material = new THREE.MeshPhongMaterial({ color: mesh.userData.color, shininess: 0 });
    mesh.userData.nasaVisual = false;
    if (entry.ring) {
      mesh.remove(entry.ring);
      entry.ring.geometry.dispose();
      entry.ring.material.dispose();
      release(entry.ringTexture);
    }
    if (mesh.userData.placeholderRing) mesh.userData.placeholderRing.visible = true;
    entry.geometry.dispose();
    entry.material.dispose();
    release(entry.texture);
  }

  async function read(id, mesh) {
    let response;
    try {
      response = await fetchAsset(`./assets/${id}-nasa.glb`);
    } catch {
      throw new Error('NASA visual asset unavailable');
    }
    if (!response || !response.ok) throw new Error('NASA visual asset unavailable');
    const buffer = await response.arrayBuffer();
    const planet = parsePlanetModel(buffer, 0);
    const ringModel = id === 'saturn' ? parsePlanetModel(buffer, 1, planet.scale) : null;
    const texture = await decodeTexture(planet.png);
    let ringTexture = null;
    try {
      if (ringModel) ringTexture = await decodeTexture(ringModel.png);
    } catch (err) {
      release(texture);
      throw err;
    }
    const entry = {
      mesh,
      sphere: mesh.geometry,
      geometry: geometryOf(planet),
      material: new THREE.MeshPhongMaterial({ color: 0xffffff, map: texture, shininess: 0 }),
      texture,
      ring: null,
      ringTexture,
    };
    const before = mesh.material;
    mesh.geometry = entry.geometry;
    mesh.material = entry.material;
    before?.dispose?.();
    mesh.userData.nasaVisual = true;
    if (ringModel) {
      if (mesh.userData.placeholderRing) mesh.userData.placeholderRing.visible = false;
      entry.ring = new THREE.Mesh(
        geometryOf(ringModel),
        new THREE.MeshPhongMaterial({ color: 0xffffff, map: ringTexture, shininess: 0, side: THREE.DoubleSide, transparent: true, depthWrite: false }),
      );
      mesh.add(entry.ring);
    }
    return entry;
  }

  function load(id, mesh) {
    if (typeof id !== 'string' || !Object.hasOwn(nasaModels, id) || !mesh) return Promise.resolve(false);
    if (held.has(id)) {
      const entry = held.get(id);
      held.delete(id);
      held.set(id, entry);
      return Promise.resolve(true);
    }
    if (running.has(id)) return running.get(id);
    const task = read(id, mesh)
      .then((entry) => {
        held.set(id, entry);
        while (held.size > HELD) {
          const [oldest, old] = held.entries().next().value;
          held.delete(oldest);
          restore(old);
        }
        return true;
      })
      .finally(() => running.delete(id));
    running.set(id, task);
    return task;
  }

  return { load, count: () => held.size };
}
