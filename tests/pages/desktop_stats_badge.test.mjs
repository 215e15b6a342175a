// The presence badge script under node, with a fake document whose badge
// counts the writes of its text.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const source = readFileSync(new URL('../../src/session/desktop_stats_badge.js', import.meta.url), 'utf8');

function page({ body = true } = {}) {
  const elements = {};
  const made = [];
  const document = {
    body: body ? { append: (e) => { elements[e.id] = e; } } : null,
    getElementById: (id) => elements[id] ?? null,
    createElement(tag) {
      let text = '';
      const e = {
        tag, style: {}, writes: 0,
        get textContent() { return text; },
        set textContent(v) { text = String(v); e.writes += 1; },
      };
      made.push(e);
      return e;
    },
  };
  const context = vm.createContext({ document });
  // As the heartbeat runs it: the source called with the text.
  const beat = (text) => vm.runInContext(`(${source})(${JSON.stringify(text)});`, context);
  return { beat, made, badge: () => elements['cv-desktop-stats'] };
}

test('a heartbeat with the same counts writes nothing; new counts are written at once', () => {
  const p = page();
  p.beat('Desktop stats unavailable');
  for (let i = 0; i < 3; i += 1) p.beat('Desktop stats unavailable');
  assert.equal(p.made.length, 1, 'one badge per document');
  assert.equal(p.badge().writes, 1);
  p.beat('Online: 3  ·  Mining: 1');
  assert.equal(p.badge().textContent, 'Online: 3  ·  Mining: 1');
  assert.equal(p.badge().writes, 2);
  assert.equal(p.badge().style.position, 'fixed');
  assert.equal(p.badge().style.pointerEvents, 'none');
});

test('a document without a body yet gets no badge', () => {
  const p = page({ body: false });
  p.beat('Online: 1  ·  Mining: 0');
  assert.equal(p.made.length, 0);
});
