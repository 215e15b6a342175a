// The observatory's pure rules: the provenance list and its derived paragraph.
import test from 'node:test';
import assert from 'node:assert/strict';
import { derivedParagraph, feedParagraphs, provenanceList, snapshotTime } from '../../ui/pulse/space-provenance.js';
import { shue98 } from '../../ui/pulse/space-science.js';

const NOW = 1_750_000_000;
const feed = (data, extra = {}) => ({ data, checked: NOW - 30, source: 'NOAA SWPC', error: null, ...extra });
// Speed, density and Bz sampled at the given ages (seconds before NOW).
function snapshot({ speedAge = 60, densityAge = 60, bzAge = 60, archive = null } = {}) {
  return {
    live: true,
    selectedTime: NOW,
    archive,
    feeds: {
      wind: feed([{ t: NOW - densityAge, speed: null, density: 5 }, { t: NOW - speedAge, speed: 400, density: speedAge === densityAge ? 5 : null }]),
      mag: feed([{ t: NOW - bzAge, bz: -2, bt: 5 }]),
    },
  };
}

test('pressure and boundary only from samples at most 120 s apart', () => {
  const r0 = shue98(-2, 1.67262192369e-6 * 5 * 400 * 400, 0).r0.toFixed(2);
  const table = [
    [{}, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', `MODELLED · Shue 1998 subsolar boundary: ${r0} Earth radii`],
    [{ densityAge: 180 }, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', `MODELLED · Shue 1998 subsolar boundary: ${r0} Earth radii`],
    [{ densityAge: 181 }, 'DERIVED · L1 proton dynamic pressure: Unavailable', 'MODELLED · Shue 1998 subsolar boundary: Unavailable'],
    [{ bzAge: 181 }, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', 'MODELLED · Shue 1998 subsolar boundary: Unavailable'],
    [{ bzAge: 700 }, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', 'MODELLED · Shue 1998 subsolar boundary: Unavailable'],
    [{ archive: { name: 'omni' } }, 'DERIVED · OMNI hourly near-Earth proton dynamic pressure: 1.34 nPa', `MODELLED · Shue 1998 subsolar boundary: ${r0} Earth radii`],
  ];
  for (const [ages, pressure, boundary] of table) {
    const lines = derivedParagraph(snapshot(ages), NOW);
    assert.deepEqual(lines.slice(0, 2), [pressure, boundary], JSON.stringify(ages));
    assert.equal(lines[2], 'Proton-only pressure, no arrival-time correction. Numerical estimate only; existing field lines are illustrative.');
  }
});

test('an empty or malformed snapshot still gives the derived paragraph', () => {
  for (const s of [null, {}, { feeds: null }, { feeds: [] }, { feeds: { wind: 'x', mag: { data: 'y' } } }]) {
    const list = provenanceList(s, NOW);
    assert.equal(list.at(-1)[0], 'DERIVED · L1 proton dynamic pressure: Unavailable', JSON.stringify(s));
  }
  assert.equal(provenanceList({ feeds: { wind: 'x' } }, NOW).length, 1, 'a feed that is not a record is skipped');
});

test('one paragraph per feed: classification, source, times, error or uncertainty', () => {
  const feeds = {
    wind: feed([{ t: NOW - 60, speed: 400 }, { t: NOW + 600, speed: 410 }]),
    enlil: feed({ t: NOW - 3600, points: [] }, { source: '' }),
    odd: { data: [], checked: 'soon', error: 'Native fetch unavailable' },
  };
  assert.deepEqual(feedParagraphs({ feeds }, NOW), [
    ['OBSERVED · NOAA SWPC', 'Sample: 2025-06-15 15:05 UTC · Retrieved: 2025-06-15 15:06 UTC', 'Not supplied by this feed; no numerical confidence inferred.'],
    ['MODELLED · NOAA WSA-Enlil · Earth model series', 'Sample: 2025-06-15 14:06 UTC · Retrieved: 2025-06-15 15:06 UTC', 'Not supplied by this feed; no numerical confidence inferred.'],
    ['OBSERVED · odd', 'Sample: time unavailable · Retrieved: time unavailable', 'Native fetch unavailable'],
  ]);
});

test('feed keys from outside: a page that patched Object.prototype changes nothing', () => {
  const feeds = JSON.parse('{"__proto__": {"data": [], "checked": 1}, "constructor": {"data": []}}');
  Object.prototype.source = 'forged';
  try {
    const heads = feedParagraphs({ feeds }, NOW).map((p) => p[0]);
    assert.deepEqual(heads, ['OBSERVED · __proto__', 'OBSERVED · constructor']);
  } finally {
    delete Object.prototype.source;
  }
});

test('the shown time: the selected time in history mode, else now', () => {
  assert.equal(snapshotTime({ live: false, selectedTime: 1000 }, NOW), 1000);
  assert.equal(snapshotTime({ live: true, selectedTime: 1000 }, NOW), NOW);
  assert.equal(snapshotTime({ live: false, selectedTime: 'x' }, NOW), NOW);
  assert.equal(snapshotTime(null, NOW), NOW);
});
