// The storm archive the build made from the OMNI2 lines of resources/outside-data/:
// each source file read here by the format's own fixed columns, not as the
// build reads it, and compared with the built file row for row.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { generatedFile } from '../testing/page_harness.mjs';
import { omniRow } from '../../../scripts/page-assets/storm-archive.mjs';

const root = fileURLToPath(new URL('../../..', import.meta.url));
const built = generatedFile('pulse/assets/historic-storms-omni.json');
const archive = built ? JSON.parse(readFileSync(built, 'utf8')) : null;
const storm = (id) => archive.storms.find((s) => s.id === id);
const source = (file) => readFileSync(join(root, 'resources/outside-data/omni2', file), 'latin1');
const UTC = (...parts) => Date.UTC(...parts) / 1000;

// OMNI2's Fortran format: (2I4,I3,I5,2I3,2I4,14F6.1,F9.0,F6.1,F6.0,...,I3 Kp,...),
// as [first, end) character columns and the field's fill value.
const FIXED = {
  bt: [30, 36, 999.9], bx: [54, 60, 999.9], by: [72, 78, 999.9], bz: [78, 84, 999.9],
  temperature: [114, 123, 9999999], density: [123, 129, 999.9], speed: [129, 135, 9999],
};
function fixedRow(line) {
  const year = Number(line.slice(0, 4)); const day = Number(line.slice(4, 8)); const hour = Number(line.slice(8, 11));
  const start = UTC(year, 0, day, hour);
  const row = { t: start + 3600 };
  for (const [key, [a, b, fill]] of Object.entries(FIXED)) {
    const v = Number(line.slice(a, b));
    row[key] = v === fill ? null : v;
  }
  const kp = Number(line.slice(218, 221));
  // Kp × 10 in thirds: 0, 3, 7, 10, 13, 17, ... (3 is 0+, 7 is 1−).
  row.kp = kp === 99 ? null : Math.floor(kp / 10) + { 0: 0, 3: 1 / 3, 7: 2 / 3 }[kp % 10];
  row.kpT = UTC(year, 0, day, 3 * Math.floor(hour / 3) + 3);
  return row;
}

test('the build made the archive', () => {
  assert.ok(archive, 'historic-storms-omni.json is among the generated pages (run the build or scripts/make-page-assets.sh)');
  assert.deepEqual(Object.keys(archive), ['source', 'retrieved', 'documentation', 'timeConvention', 'storms']);
  assert.deepEqual(archive.storms.map((s) => [s.id, s.name]), [['march1989', 'March 1989'], ['may2024', 'May 2024']]);
  assert.match(archive.source, /NASA\/GSFC Space Physics Data Facility OMNIWeb.*GFZ/);
});

for (const [id, file, sha256, from, to] of [
  ['march1989', 'omni2_1989_quebec.dat', '6853dfe6e491c3e0d6c39b862362857722e9b8ca8141054ee4f87f82e380dbac', UTC(1989, 2, 13), UTC(1989, 2, 15)],
  ['may2024', 'omni2_2024_may10-13.dat', '41f3b5891ce3f1220719d5c1ea808f3014f28a1704557d3363eefb5ee7c249b1', UTC(2024, 4, 10, 12), UTC(2024, 4, 12, 12)],
]) {
  test(`${id}: row for row the provider's hours, fills null, no Dst, the source's digest`, () => {
    const s = storm(id);
    const lines = source(file).split('\n').filter(Boolean);
    const want = lines.map(fixedRow);
    assert.equal(s.rows.length, lines.length);
    s.rows.forEach((row, i) => {
      const { dst, kp, ...rest } = row;
      const { kp: wantKp, ...wantRest } = want[i];
      assert.deepEqual(rest, wantRest, `${file} line ${i + 1}`);
      assert.ok(wantKp === null ? kp === null : Math.abs(kp - wantKp) < 0.0005, `${file} line ${i + 1}: Kp ${kp}, not ${wantKp}`);
      assert.equal(dst, null, 'Dst is not shipped');
    });
    assert.equal(s.sourceSha256, sha256);
    assert.ok(s.start <= from && s.end >= to, 'the storm covers its days');
    assert.deepEqual([s.start, s.end], [s.rows[0].t - 3600, s.rows.at(-1).t]);
    const fills = new Set([999.9, 9999, 9999999, 99999, 99]);
    for (const row of s.rows) for (const [key, v] of Object.entries(row)) assert.ok(!fills.has(v) || key === 't' || key === 'kpT', `${key} ${v} at ${row.t}`);
  });
}

test('the checks of the source record: Kp 9 as the storms peak, the 1989 wind gaps, May 2024 at 02 UT', () => {
  const march = storm('march1989');
  const at = (s, t) => s.rows.find((row) => row.t === t);
  // 1989-03-14 01 UT (the row ending at 02 UT): Kp 9o, no wind sample.
  assert.deepEqual(Object.values(at(march, UTC(1989, 2, 14, 2))), [UTC(1989, 2, 14, 2), null, null, null, null, null, null, null, 9, UTC(1989, 2, 14, 3), null]);
  const days = march.rows.filter((row) => row.t > UTC(1989, 2, 12) && row.t <= UTC(1989, 2, 16));
  assert.equal(days.length, 96);
  assert.equal(days.filter((row) => row.speed !== null).length, 9, 'wind speed in 9 of the 96 hours of 12-15 March');
  assert.equal(days.filter((row) => row.bz !== null).length, 11, 'the field in 11');
  const may = at(storm('may2024'), UTC(2024, 4, 11, 3));
  assert.deepEqual([may.speed, may.bz, may.kp], [738, -20.5, 9]);
  assert.ok(storm('may2024').rows.every((row) => row.speed !== null && row.bz !== null), 'every hour of 10-13 May has speed and Bz');
  // The third steps: 87 is 9−, 83 is 8+, 7 is 1−, 3 is 0+.
  const line = source('omni2_1989_quebec.dat').split('\n')[0];
  assert.deepEqual([87, 83, 7, 3, 0].map((kp) => omniRow(line.slice(0, 218) + String(kp).padStart(3) + line.slice(221)).kp), [8.667, 8.333, 0.667, 0.333, 0]);
});

test('the source files in the tree are the ones their record names', () => {
  const record = JSON.parse(readFileSync(join(root, 'resources/outside-data/sources.json'), 'utf8'));
  for (const entry of record.omni2) {
    assert.equal(createHash('sha256').update(readFileSync(join(root, 'resources/outside-data', entry.file))).digest('hex'), entry.sha256, entry.file);
  }
  // The copies are the providers' lines with some columns blanked, so never the providers' bytes.
  for (const entry of record.omni2) assert.notEqual(entry.sha256, entry.sourceSha256, entry.file);
});

// The third parties' index columns without a grant, by OMNI2's fixed format:
// [first, end) character columns and OMNI2's fill value, right-aligned.
const BLANKED = {
  'R (SILSO)': [221, 225, '999'], 'Dst (WDC Kyoto)': [225, 231, '99999'], 'AE (WDC Kyoto)': [231, 236, '9999'],
  'F10.7': [298, 304, '999.9'], 'PC(N)': [304, 310, '999.9'], 'AL (WDC Kyoto)': [310, 316, '99999'], 'AU (WDC Kyoto)': [316, 322, '99999'],
};
// Each line without those fields, as the providers' lines read (SOURCES.md gives the digests).
const keptFields = (line) => {
  let out = ''; let at = 0;
  for (const [a, b] of Object.values(BLANKED)) { out += line.slice(at, a); at = b; }
  return out + line.slice(at);
};

for (const [file, keptSha256] of [
  ['omni2_1989_quebec.dat', '8fb13652c8803e9d6cb902a9426e0a809643cedfaa809ca264a31e822ef08713'],
  ['omni2_2024_may10-13.dat', '36a988a790932dd1445b2675504313f62c067adb4fbc6a6c423e300113c56a9d'],
]) {
  test(`${file}: no Dst, AE, AL, AU, R, F10.7 or PC(N) value in the tree, every other character the provider's`, () => {
    const lines = source(file).split('\n').filter(Boolean);
    lines.forEach((line, i) => {
      assert.equal(line.length, 327, `${file} line ${i + 1} keeps OMNI2's fixed format`);
      for (const [name, [a, b, fill]] of Object.entries(BLANKED)) {
        assert.equal(line.slice(a, b), fill.padStart(b - a), `${file} line ${i + 1}: ${name} is the fill value`);
      }
      // Whitespace-split as the build reads it, the fields stay 55 and in place.
      assert.equal(line.trim().split(/\s+/).length, 55, `${file} line ${i + 1}`);
    });
    assert.equal(createHash('sha256').update(lines.map(keptFields).join('\n')).digest('hex'), keptSha256);
  });
}
