// Resolve hook: a page's vendor path is answered with the pinned npm package's file.
import { pathToFileURL } from 'node:url';
import { resolve as resolvePath, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolvePath(dirname(fileURLToPath(import.meta.url)), '..', '..');
const vendor = new Map([
  ['astronomy.js', 'node_modules/astronomy-engine/esm/astronomy.js'],
  ['three.module.js', 'node_modules/three/build/three.module.js'],
  ['three.core.js', 'node_modules/three/build/three.core.js'],
]);
const marker = '/ui/vendor/';

export async function resolve(specifier, context, nextResolve) {
  const parent = context.parentURL;
  if (parent && (specifier.startsWith('./') || specifier.startsWith('../'))) {
    const url = new URL(specifier, parent);
    const at = url.pathname.lastIndexOf(marker);
    if (url.protocol === 'file:' && at >= 0) {
      const file = vendor.get(url.pathname.slice(at + marker.length));
      if (file) return { url: pathToFileURL(resolvePath(root, file)).href, format: 'module', shortCircuit: true };
    }
  }
  return nextResolve(specifier, context);
}
