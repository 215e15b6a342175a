#!/usr/bin/env node
// Run before a folder or a file is embedded: each file the build made, and
// each file of the source folder that is not page code the project wrote
// (images, models, fonts, data), must be on the build list (third-party.json)
// with a licence a proprietary program may embed, or the build stops with a
// sentence naming the file and its licence.
// usage: node licence-gate.mjs --list FILE --node-modules DIR
//          (--prefix PACKED_PREFIX [--source DIR [--exclude REGEX]] [--generated DIR] | --file PATH)
// A folder's files are packed as PACKED_PREFIX/<path>; a single file under its
// bare name. The build's provenance records are the project's own and pass;
// so do a source folder's files matching EXCLUDE, which are not packed.
import { readFileSync, readdirSync } from 'node:fs';
import { basename, join, relative } from 'node:path';
import { refusal } from './licences.mjs';

const USAGE = 'usage: licence-gate.mjs --list FILE --node-modules DIR '
  + '(--prefix PREFIX [--source DIR [--exclude REGEX]] [--generated DIR] | --file PATH)';

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i]?.replace(/^--/, '');
    if (!['list', 'node-modules', 'generated', 'source', 'exclude', 'prefix', 'file'].includes(key) || argv[i + 1] === undefined) {
      throw new Error(`${USAGE} (got ${argv[i]})`);
    }
    args[key] = argv[i + 1];
  }
  const folder = (args.generated || args.source) && args.prefix !== undefined;
  if (!args.list || !args['node-modules'] || !(args.file || folder) || (args.exclude && !args.source)) throw new Error(USAGE);
  return args;
}

// Page code the project writes; every other kind of file names its source.
const PAGE_CODE = /\.(html|css|js|mjs)$/;

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => relative(dir, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

function gate(args) {
  const list = JSON.parse(readFileSync(args.list, 'utf8'));
  const byPacked = new Map(list.map((entry) => [entry.packed, entry]));
  const under = (rel) => (args.prefix ? `${args.prefix.replace(/\/$/, '')}/${rel}` : rel);
  const exclude = args.exclude ? new RegExp(args.exclude) : null;
  const judge = (name, inSource) => refusal(name, byPacked.get(name), { nodeModules: args['node-modules'], inSource });
  if (args.file) return [judge(basename(args.file), false)].filter(Boolean);
  const source = args.source ? filesUnder(args.source).filter((rel) => !exclude?.test(rel) && !PAGE_CODE.test(rel)) : [];
  const generated = args.generated ? filesUnder(args.generated).filter((rel) => !rel.split('/').slice(0, -1).includes('provenance')) : [];
  return [...source.map((rel) => judge(under(rel), true)), ...generated.map((rel) => judge(under(rel), false))].filter(Boolean);
}

try {
  const refused = gate(parseArgs(process.argv.slice(2)));
  for (const sentence of refused) console.error(`licence gate: ${sentence}`);
  process.exit(refused.length ? 1 : 0);
} catch (error) {
  console.error(`licence gate: ${error.message}`);
  process.exit(2);
}
