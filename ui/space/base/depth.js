// The renderer draws with a logarithmic depth buffer, so the Sun, the Earth and
// a planet a billion kilometres away share one depth range. three.js writes the
// depth of its own materials itself; a ShaderMaterial has to carry the
// logarithmic-depth chunks or it is sorted against the rest as if linear.
//
// Making a ShaderMaterial compatible: either write the chunks yourself
//   vertex:   #include <common>, #include <logdepthbuf_pars_vertex> before main,
//             #include <logdepthbuf_vertex> after the line that sets gl_Position;
//   fragment: #include <logdepthbuf_pars_fragment> before main,
//             #include <logdepthbuf_fragment> first thing in main;
// or leave them out and let `enableLogDepth` add them. It patches every
// ShaderMaterial under the object it is given (the host calls it once on the
// scene before the first frame); a material made after that is passed in by
// its maker: `enableLogDepth(mesh)` or `enableLogDepth(material)`.
// Shaders that already include <logdepthbuf_vertex> are left alone, so calling
// it twice changes nothing. RawShaderMaterial gets none of three.js's defines
// and is not touched.

const CLIP_ASSIGNMENT = /gl_Position\s*=(?!=)[^;]*;/g;
const FRAGMENT_MAIN = /void\s+main\s*\(\s*(?:void\s*)?\)\s*\{/;
const includes = (source, chunk) => new RegExp(`#include\\s*<${chunk}>`).test(source);

// The vertex and fragment source with the logarithmic-depth chunks added.
export function logDepthShaders(vertexShader, fragmentShader) {
  let vertex = String(vertexShader);
  let fragment = String(fragmentShader);
  if (!includes(vertex, 'logdepthbuf_vertex')) {
    const head = [];
    if (!includes(vertex, 'common')) head.push('#include <common>');
    if (!includes(vertex, 'logdepthbuf_pars_vertex')) head.push('#include <logdepthbuf_pars_vertex>');
    vertex = head.join('\n') + '\n' + vertex.replace(CLIP_ASSIGNMENT, (line) => `${line}\n#include <logdepthbuf_vertex>\n`);
  }
  if (!includes(fragment, 'logdepthbuf_fragment')) {
    if (!includes(fragment, 'logdepthbuf_pars_fragment')) fragment = '#include <logdepthbuf_pars_fragment>\n' + fragment;
    fragment = fragment.replace(FRAGMENT_MAIN, (open) => `${open}\n#include <logdepthbuf_fragment>\n`);
  }
  return { vertexShader: vertex, fragmentShader: fragment };
}

function patch(material) {
  if (!material || material.isShaderMaterial !== true || material.isRawShaderMaterial === true) return;
  const next = logDepthShaders(material.vertexShader, material.fragmentShader);
  if (next.vertexShader === material.vertexShader && next.fragmentShader === material.fragmentShader) return;
  material.vertexShader = next.vertexShader;
  material.fragmentShader = next.fragmentShader;
  material.needsUpdate = true;
}

export function enableLogDepth(object) {
  if (!object) return;
  if (object.isMaterial) {
    patch(object);
    return;
  }
  if (typeof object.traverse !== 'function') return;
  object.traverse((node) => {
    const material = node.material;
    if (Array.isArray(material)) material.forEach(patch);
    else patch(material);
  });
}
