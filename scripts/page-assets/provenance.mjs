// Writes the provenance record of one generated page asset: where it came
// from, under which terms, and the digest of the bytes that were packed.
// usage: node provenance.mjs ASSET RECORD SOURCE LICENSE [ORIGIN]
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename, dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [asset, record, source, license, origin = ''] = process.argv.slice(2);
if (!asset || !record || !source || !license) {
  console.error('usage: provenance.mjs ASSET RECORD SOURCE LICENSE [ORIGIN]');
  process.exit(2);
}
const bytes = readFileSync(asset);
// Files of the project are named from its root, so no build machine's path is packed.
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const inProject = origin && !relative(root, resolve(origin)).startsWith('..');
const entry = {
  asset: basename(asset),
  source,
  license,
  origin: inProject ? relative(root, resolve(origin)) : origin,
  bytes: bytes.length,
  sha256: createHash('sha256').update(bytes).digest('hex'),
};
writeFileSync(record, `${JSON.stringify(entry, null, 2)}\n`);
