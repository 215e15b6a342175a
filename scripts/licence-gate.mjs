#!/usr/bin/env node
// Run before files made by the build are embedded: each must be on the build
// list (third-party.json) with a licence a proprietary program may embed, or
// the build stops with a sentence naming the file and its licence.
// usage: node licence-gate.mjs --list FILE --node-modules DIR
//                              (--generated DIR --prefix PACKED_PREFIX | --file PATH)
// A folder's files are packed as PACKED_PREFIX/<path>; a single file under its
// bare name. Provenance records are the project's own and pass.
import { readFileSync, readdirSync } from 'node:fs';
import { basename, join, relative } from 'node:path';
import { refusal } from './licences.mjs';

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i]?.replace(/^--/, '');
    if (!['list', 'node-modules', 'generated', 'prefix', 'file'].includes(key) || argv[i + 1] === undefined) {
      throw new Error(`usage: licence-gate.mjs --list FILE --node-modules DIR (--generated DIR --prefix PREFIX | --file PATH) (got ${argv[i]})`);
    }
    args[key] = argv[i + 1];
  }
  if (!args.list || !args['node-modules'] || !(args.file || (args.generated && args.prefix !== undefined))) {
    throw new Error('usage: licence-gate.mjs --list FILE --node-modules DIR (--generated DIR --prefix PREFIX | --file PATH)');
  }
  return args;
}

function filesUnder(dir) {
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => relative(dir, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

function gate(args) {
  const list = JSON.parse(readFileSync(args.list, 'utf8'));
  const byPacked = new Map(list.map((entry) => [entry.packed, entry]));
  const packed = args.file
    ? [basename(args.file)]
    : filesUnder(args.generated)
      .filter((rel) => !rel.split('/').slice(0, -1).includes('provenance'))
      .map((rel) => (args.prefix ? `${args.prefix.replace(/\/$/, '')}/${rel}` : rel));
  return packed.map((name) => refusal(name, byPacked.get(name), { nodeModules: args['node-modules'] })).filter(Boolean);
}

try {
  const refused = gate(parseArgs(process.argv.slice(2)));
  for (const sentence of refused) console.error(`licence gate: ${sentence}`);
  process.exit(refused.length ? 1 : 0);
} catch (error) {
  console.error(`licence gate: ${error.message}`);
  process.exit(2);
}
