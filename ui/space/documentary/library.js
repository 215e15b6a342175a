// The documentary's editorial content: eight subjects of eight chapters, two
// stories and six facts each, every item tied to a public reference page. The
// texts are written, never generated from live data; they are the data of
// library.json (chapters told by more than one subject sit under "shared").
import content from './library.json' with { type: 'json' };
import { extraFacts } from './facts.js';

// The reference pages, one per topic. These addresses are the page's settings.
export const references = Object.freeze({ ...content.references });

const KINDS = Object.freeze({ science: 'SCIENTIFIC EXPLANATION', story: 'HISTORICAL EVENT', fact: 'DID YOU KNOW?' });
const FACT = KINDS.fact;

function link(key) {
  if (!Object.hasOwn(references, key)) throw new Error(`unknown reference ${key}`);
  return references[key];
}
const item = (title, reference, body, text, kind = KINDS.science) => Object.freeze({ title, text, source: link(reference), body, kind });
// One chapter of the data: inline, or { shared: title } for one told by several subjects.
const chapters = new Map();
function chapter(entry) {
  if (typeof entry.shared === 'string') {
    if (!Object.hasOwn(content.shared, entry.shared)) throw new Error(`unknown chapter ${entry.shared}`);
    if (!chapters.has(entry.shared)) chapters.set(entry.shared, chapter(content.shared[entry.shared]));
    return chapters.get(entry.shared);
  }
  return item(entry.title, entry.reference, entry.body, entry.text, KINDS[entry.kind ?? 'science']);
}
const subjects = Object.fromEntries(
  Object.entries(content.subjects).map(([key, s]) => [key, { body: s.body, name: s.name, chapters: s.chapters.map(chapter), stories: s.stories.map(chapter), plain: s.plain }]),
);

// Each subject's facts: its four additional facts, then its two plain facts.
function assemble(key, subject) {
  const own = (Object.hasOwn(extraFacts, key) ? extraFacts[key] : []).map((f) => item(f.title, f.reference, subject.body, f.text, FACT));
  const reference = key === 'earth' ? 'storm' : key;
  const plain = subject.plain.map((text, i) => item(`${subject.name} · ${i + 1}`, reference, subject.body, text, FACT));
  return Object.freeze({
    body: subject.body,
    name: subject.name,
    chapters: Object.freeze(subject.chapters),
    facts: Object.freeze([...own, ...plain]),
    stories: Object.freeze(subject.stories),
  });
}

export const library = Object.freeze(Object.fromEntries(Object.entries(subjects).map(([key, subject]) => [key, assemble(key, subject)])));

// Seconds a text stays on screen; major texts (long presentations) stay longer.
export function readingSeconds(text, major = false) {
  const words = String(text ?? '').split(/\s+/).filter(Boolean).length;
  return Math.min(70, Math.max(major ? 27 : 18, 8 + words / 2.4));
}

const cycle = (rotation, length) => {
  const r = Number.isFinite(rotation) ? Math.floor(rotation) : 0;
  return ((r % length) + length) % length;
};

// The chapters of one presentation: a single fact, or the eight chapters with
// a story in the seventh place, each timed as a major text.
export function presentation(subject, { long = false, rotation = 0 } = {}) {
  const book = typeof subject === 'string' && Object.hasOwn(library, subject) ? library[subject] : library.earth;
  if (!long) return [{ ...book.facts[cycle(rotation, book.facts.length)] }];
  const chapters = book.chapters.map((c) => ({ ...c }));
  chapters[6] = { ...book.stories[cycle(rotation, book.stories.length)] };
  for (const c of chapters) c.duration = readingSeconds(c.text, true);
  return chapters;
}
