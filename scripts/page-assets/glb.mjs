// A small binary glTF 2.0 writer for the planet models: textured triangle
// meshes (float positions, normals, UVs; 16-bit indices) with embedded PNGs.

// A unit sphere, y up, u growing eastward from the -x side as texture maps expect.
export function sphereMesh(segments = 64, rings = 32) {
  const positions = []; const normals = []; const uvs = []; const indices = [];
  for (let j = 0; j <= rings; j += 1) {
    const v = j / rings;
    const polar = v * Math.PI;
    for (let i = 0; i <= segments; i += 1) {
      const u = i / segments;
      const azimuth = u * 2 * Math.PI;
      const x = -Math.cos(azimuth) * Math.sin(polar);
      const y = Math.cos(polar);
      const z = Math.sin(azimuth) * Math.sin(polar);
      positions.push(x, y, z);
      normals.push(x, y, z);
      uvs.push(u, v);
    }
  }
  const row = segments + 1;
  for (let j = 0; j < rings; j += 1) {
    for (let i = 0; i < segments; i += 1) {
      const a = j * row + i; const b = a + row;
      if (j !== 0) indices.push(a, b, a + 1);
      if (j !== rings - 1) indices.push(a + 1, b, b + 1);
    }
  }
  return { positions, normals, uvs, indices };
}

// A flat ring in the equatorial (x, z) plane; u runs from the inner to the outer edge.
export function ringMesh(inner, outer, segments = 128) {
  const positions = []; const normals = []; const uvs = []; const indices = [];
  for (let i = 0; i <= segments; i += 1) {
    const angle = (i / segments) * 2 * Math.PI;
    const c = Math.cos(angle); const s = Math.sin(angle);
    positions.push(inner * c, 0, inner * s, outer * c, 0, outer * s);
    normals.push(0, 1, 0, 0, 1, 0);
    uvs.push(0, i / segments, 1, i / segments);
  }
  for (let i = 0; i < segments; i += 1) {
    const a = 2 * i;
    indices.push(a, a + 1, a + 2, a + 1, a + 3, a + 2);
  }
  return { positions, normals, uvs, indices };
}

const pad4 = (n) => (n + 3) & ~3;

// meshes: [{ name, positions, normals, uvs, indices, png }]; rotation: the node quaternion of every mesh.
export function writeGlb(meshes, rotation = [0, 0, 0, 1]) {
  const parts = [];
  let offset = 0;
  const json = {
    asset: { version: '2.0', generator: 'corvane page assets' },
    scene: 0, scenes: [{ nodes: meshes.map((_, i) => i) }],
    nodes: [], meshes: [], accessors: [], bufferViews: [], materials: [], textures: [], images: [], samplers: [{}],
    buffers: [],
  };
  const view = (bytes, extra = {}) => {
    json.bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: bytes.byteLength, ...extra });
    parts.push(bytes);
    const padding = pad4(bytes.byteLength) - bytes.byteLength;
    if (padding) parts.push(new Uint8Array(padding));
    offset += pad4(bytes.byteLength);
    return json.bufferViews.length - 1;
  };
  const accessor = (values, type, componentType, extra = {}) => {
    const typed = componentType === 5126 ? new Float32Array(values) : new Uint16Array(values);
    const size = { SCALAR: 1, VEC2: 2, VEC3: 3 }[type];
    const bufferView = view(new Uint8Array(typed.buffer));
    json.accessors.push({ bufferView, componentType, count: values.length / size, type, ...extra });
    return json.accessors.length - 1;
  };
  const bounds = (values) => {
    const min = [Infinity, Infinity, Infinity]; const max = [-Infinity, -Infinity, -Infinity];
    values.forEach((v, i) => { min[i % 3] = Math.min(min[i % 3], v); max[i % 3] = Math.max(max[i % 3], v); });
    return { min, max };
  };
  meshes.forEach((mesh, i) => {
    if (mesh.positions.length / 3 > 65536) throw new Error('too many vertices for 16-bit indices');
    const POSITION = accessor(mesh.positions, 'VEC3', 5126, bounds(mesh.positions));
    const NORMAL = accessor(mesh.normals, 'VEC3', 5126);
    const TEXCOORD_0 = accessor(mesh.uvs, 'VEC2', 5126);
    const indices = accessor(mesh.indices, 'SCALAR', 5123);
    json.images.push({ bufferView: view(new Uint8Array(mesh.png)), mimeType: 'image/png' });
    json.textures.push({ sampler: 0, source: i });
    json.materials.push({ name: mesh.name, pbrMetallicRoughness: { baseColorTexture: { index: i }, metallicFactor: 0, roughnessFactor: 1 }, doubleSided: Boolean(mesh.doubleSided) });
    json.meshes.push({ name: mesh.name, primitives: [{ attributes: { POSITION, NORMAL, TEXCOORD_0 }, indices, material: i, mode: 4 }] });
    json.nodes.push({ name: mesh.name, mesh: i, rotation });
  });
  json.buffers.push({ byteLength: offset });
  let text = Buffer.from(JSON.stringify(json), 'utf8');
  text = Buffer.concat([text, Buffer.alloc(pad4(text.length) - text.length, 0x20)]);
  const bin = Buffer.concat(parts.map((p) => Buffer.from(p.buffer, p.byteOffset, p.byteLength)));
  const total = 12 + 8 + text.length + 8 + bin.length;
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546c67, 0); header.writeUInt32LE(2, 4); header.writeUInt32LE(total, 8);
  const chunk = (type, body) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(body.length, 0); h.writeUInt32LE(type, 4);
    return [h, body];
  };
  return Buffer.concat([header, ...chunk(0x4e4f534a, text), ...chunk(0x004e4942, bin)]);
}
