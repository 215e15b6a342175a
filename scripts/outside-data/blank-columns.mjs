#!/usr/bin/env node
// Writes the OMNI2 copies in resources/outside-data/omni2/ from the providers'
// files: the storms' whole lines, with the columns of indices whose makers grant
// no redistribution replaced by OMNI2's own fill value for the field, padded to
// the field's width so the fixed format holds. A developer's one-off, not a
// build step: node scripts/outside-data/blank-columns.mjs [providers' omni2 dir]
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync, renameSync, openSync, fsyncSync, closeSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gunzipSync } from 'node:zlib';

// OMNI2's fixed format, field by field: its width in characters.
const WIDTHS = [
  4, 4, 3, 5, 3, 3, 4, 4, // 1-8: year, day, hour, Bartels rotation, IDs, point counts
  ...Array(14).fill(6), // 9-22: field magnitudes, angles, components, sigmas
  9, 6, 6, 6, 6, 6, 6, 9, 6, 6, 6, 6, 6, 7, 7, 6, // 23-38: plasma and its derived values
  3, 4, 6, 5, // 39-42: Kp, R, Dst, AE
  10, 9, 9, 9, 9, 9, 3, // 43-49: proton fluxes and their flag
  4, 6, 6, 6, 6, 5, // 50-55: ap, F10.7, PC(N), AL, AU, magnetosonic Mach number
];
export const LINE_LENGTH = WIDTHS.reduce((a, b) => a + b, 0);

// Field number (1-based): its fill value and whose index it is.
export const BLANKED = {
  40: ['999', 'sunspot number R: WDC-SILSO, Royal Observatory of Belgium, CC BY-NC 4.0'],
  41: ['99999', 'Dst: WDC for Geomagnetism, Kyoto, no redistribution'],
  42: ['9999', 'AE: WDC for Geomagnetism, Kyoto, no redistribution'],
  51: ['999.9', 'F10.7: NRC Canada / NRCan, no grant found for the values as OMNI2 carries them'],
  52: ['999.9', 'PC(N): polar cap index of Thule (DTU Space / AARI), no grant found'],
  53: ['99999', 'AL: WDC for Geomagnetism, Kyoto, no redistribution'],
  54: ['99999', 'AU: WDC for Geomagnetism, Kyoto, no redistribution'],
};

// [first, end) character columns of a field.
export function span(field) {
  const first = WIDTHS.slice(0, field - 1).reduce((a, b) => a + b, 0);
  return [first, first + WIDTHS[field - 1]];
}

// One provider's line with the blanked fields at their fill value; an error
// when the line is not OMNI2's fixed format, so nothing shifts unnoticed.
export function blankLine(line) {
  if (line.length !== LINE_LENGTH) throw new Error(`an OMNI2 line has ${LINE_LENGTH} characters, not ${line.length}: ${line}`);
  const fields = WIDTHS.map((_, i) => line.slice(...span(i + 1)));
  if (fields.join(' ').trim().split(/\s+/).join(' ') !== line.trim().split(/\s+/).join(' ')) {
    throw new Error(`a field runs into its neighbour: ${line}`);
  }
  for (const [field, [fill]] of Object.entries(BLANKED)) fields[field - 1] = fill.padStart(WIDTHS[field - 1]);
  return fields.join('');
}

const STORMS = [
  // [provider's file, tree copy, first line (year day hour), lines]
  ['omni2_1989_quebec.dat', 'omni2_1989_quebec.dat', null, 120],
  ['omni2_2024.dat.gz', 'omni2_2024_may10-13.dat', '2024 131  0', 96],
];

function writeAtomically(path, text) {
  const temp = `${path}.tmp`;
  writeFileSync(temp, text, 'latin1');
  const fd = openSync(temp, 'r');
  fsyncSync(fd);
  closeSync(fd);
  renameSync(temp, path);
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function main(from) {
  const into = fileURLToPath(new URL('../../resources/outside-data/omni2/', import.meta.url));
  for (const [source, copy, first, count] of STORMS) {
    const raw = readFileSync(join(from, source));
    const bytes = source.endsWith('.gz') ? gunzipSync(raw) : raw;
    const lines = bytes.toString('latin1').split('\n').filter((line) => line !== '');
    const start = first === null ? 0 : lines.findIndex((line) => line.startsWith(first));
    if (start < 0 || start + count > lines.length) throw new Error(`${source}: no ${count} lines from ${first}`);
    const text = lines.slice(start, start + count).map(blankLine).join('\n') + '\n';
    writeAtomically(join(into, copy), text);
    console.log(`${copy}: ${count} lines; the provider's file ${sha256(bytes)}, the copy ${sha256(Buffer.from(text, 'latin1'))}`);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main(process.argv[2] ?? '/work/shared/outside-data/omni2');
