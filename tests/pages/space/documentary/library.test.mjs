// The documentary's library: its subjects and texts, reading times and presentations.
import test from 'node:test';
import assert from 'node:assert/strict';
import { library, references, readingSeconds, presentation } from '../../../../ui/space/documentary/library.js';
import { extraFacts } from '../../../../ui/space/documentary/facts.js';

const words = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
// Sentences end with . ! or ? followed by a blank or the end.
const sentences = (text) => text.trim().split(/[.!?](?:\s+|$)/).filter((s) => s.trim() !== '');

const QUOTED = new Set([
  'A major geomagnetic storm contributed to a nine-hour blackout in Québec. This historical example shows why operators monitor magnetic disturbances, without implying that every storm repeats the same outcome.',
  'Bright or complex activity deserves attention, but it does not supply a precise eruption forecast. Watch for time-stamped observations and separately issued analyses rather than judging the severity of an event from this artistic glow.',
]);

test('eight subjects of eight chapters, six facts and two stories, in the listed order', () => {
  assert.deepEqual(Object.keys(library), ['sun', 'earth', 'moon', 'cme', 'aurora', 'holes', 'jupiter', 'saturn']);
  assert.equal(Object.keys(references).length, 17);
  const links = new Set(Object.values(references));
  for (const [key, subject] of Object.entries(library)) {
    assert.equal(subject.chapters.length, 8, key);
    assert.equal(subject.facts.length, 6, key);
    assert.equal(subject.stories.length, 2, key);
    for (const item of [...subject.chapters, ...subject.facts, ...subject.stories]) {
      assert.ok(links.has(item.source), `${key} ${item.title}: ${item.source}`);
      assert.match(item.source, /^https:\/\/[a-z0-9.-]+\//, item.title);
      assert.ok(['sun', 'earth', 'moon', 'jupiter', 'saturn'].includes(item.body), item.title);
    }
    for (const f of subject.facts) assert.equal(f.kind, 'DID YOU KNOW?');
    for (const s of subject.stories) assert.equal(s.kind, 'HISTORICAL EVENT');
  }
  for (const link of links) assert.ok(new URL(link).protocol === 'https:', link);
});

test('shared chapters and the assembled facts', () => {
  const { sun, earth, cme, aurora, holes } = library;
  assert.deepEqual(cme.chapters.slice(2, 4), sun.chapters.slice(2, 4));
  assert.deepEqual(cme.chapters.slice(4, 7), earth.chapters.slice(2, 5));
  assert.equal(cme.chapters[7], sun.stories[1]);
  assert.deepEqual(aurora.chapters.slice(2, 4), earth.chapters.slice(1, 3));
  assert.deepEqual(aurora.chapters.slice(4), earth.chapters.slice(4));
  assert.deepEqual(holes.chapters.slice(3, 7), sun.chapters.slice(3, 7));
  assert.equal(earth.chapters[5].text, [...QUOTED][0]);
  assert.equal(sun.chapters[6].text, [...QUOTED][1]);
  assert.deepEqual(earth.facts.slice(4).map((f) => [f.title, f.source]), [
    ['Earth’s magnetic environment · 1', references.storm],
    ['Earth’s magnetic environment · 2', references.storm],
  ]);
  assert.equal(library.jupiter.facts[4].text, 'Jupiter has rings, although they are much fainter than Saturn’s.');
  assert.equal(library.jupiter.facts[4].source, references.jupiter);
  assert.equal(library.moon.facts[1].source, references.phases);
  assert.equal(library.cme.facts[3].source, references.halo);
});

test('every written item has two or three sentences', () => {
  const written = new Set();
  for (const subject of Object.values(library)) {
    for (const item of [...subject.chapters, ...subject.stories, ...subject.facts.slice(0, 4)]) written.add(item.text);
  }
  for (const text of QUOTED) written.delete(text);
  assert.equal(written.size, 46 + 10 + 32);
  for (const list of Object.values(extraFacts)) assert.equal(list.length, 4);
  for (const text of written) {
    const n = sentences(text).length;
    assert.ok(n === 2 || n === 3, `${n} sentences: ${text}`);
  }
});

test('readingSeconds', () => {
  for (const [text, major, seconds] of [
    [words(20), false, 18],
    [words(20), true, 27],
    [words(200), false, 70],
    [words(48), false, 28],
    [`  ${words(24)}\n\t`, false, 18],
    ['', false, 18],
  ]) assert.equal(readingSeconds(text, major), seconds, `${text.length} ${major}`);
});

test('presentation: rotations, the story in the seventh place, the unknown subject', () => {
  const [fact] = presentation('sun', { rotation: 7 });
  assert.deepEqual(fact, library.sun.facts[1]);
  const long = presentation('sun', { long: true, rotation: 7 });
  assert.equal(long.length, 8);
  assert.equal(long[6].title, library.sun.stories[1].title);
  for (const c of long) assert.equal(c.duration, readingSeconds(c.text, true));
  long[0].title = 'changed';
  assert.notEqual(library.sun.chapters[0].title, 'changed', 'copies');
  const cme = presentation('cme', { long: true });
  assert.deepEqual(cme.map((c) => c.body), ['sun', 'sun', 'sun', 'sun', 'earth', 'earth', 'sun', 'sun']);
  assert.equal(cme[6].title, 'Inside the corona');
  assert.deepEqual(presentation('constructor'), [{ ...library.earth.facts[0] }]);
  assert.deepEqual(presentation('moon', { rotation: -1 }), [{ ...library.moon.facts[5] }]);
});
