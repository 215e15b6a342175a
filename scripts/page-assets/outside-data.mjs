// The providers' own rows kept in resources/outside-data/: the record the
// build reads them by (sources.json, the same as SOURCES.md there) and each
// file's lines, after its sha256 matches the record.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';

export function outsideRecord(dir) {
  return JSON.parse(readFileSync(join(dir, 'sources.json'), 'utf8'));
}

// The lines of one recorded file (a .gz file decompressed), or an error when
// its bytes are not the recorded ones or its line count differs.
export function recordedLines(dir, entry) {
  const path = join(dir, entry.file);
  const raw = readFileSync(path);
  const bytes = entry.file.endsWith('.gz') ? gunzipSync(raw) : raw;
  const digest = createHash('sha256').update(bytes).digest('hex');
  if (digest !== entry.sha256) throw new Error(`${path}: sha256 ${digest}, the record says ${entry.sha256}`);
  const lines = bytes.toString('latin1').split('\n');
  if (lines.at(-1) === '') lines.pop();
  if (lines.length !== entry.lines) throw new Error(`${path}: ${lines.length} lines, the record says ${entry.lines}`);
  return lines;
}
