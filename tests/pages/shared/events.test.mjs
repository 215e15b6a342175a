// The pages' named events go through send and listen only: a module that
// listened on the window by itself would skip the guard for a page without a
// window and hide which of the names it follows.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as events from '../../../ui/shared/events.js';

const UI = join(dirname(fileURLToPath(import.meta.url)), '../../../ui');
const NAMES = Object.keys(events).filter((key) => typeof events[key] === 'string');

function scripts(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return entry.name === 'vendor' ? [] : scripts(path);
    return entry.name.endsWith('.js') ? [path] : [];
  });
}

// An addEventListener or dispatchEvent on the window whose event is one of the names
// (its constant or its text), or a variable, as in a loop over a list of names.
function strays(text) {
  const found = [];
  const call = /\b(?:window|globalThis(?:\.window)?)\??\.(addEventListener|removeEventListener|dispatchEvent)\(\s*(?:new CustomEvent\(\s*)?([^,)\s]+)/g;
  for (const match of text.matchAll(call)) {
    const what = match[2];
    const quoted = /^['"`](.*)['"`]$/.exec(what);
    const named = quoted ? Object.values(events).includes(quoted[1]) : NAMES.includes(what) || /^[a-z]\w*$/.test(what);
    if (named) found.push(`${match[1]}(${what}`);
  }
  return found;
}

test('the window is listened to for a named event through listen only, and sent to through send only', () => {
  const offenders = [];
  for (const path of scripts(UI)) {
    const name = relative(UI, path);
    if (name === join('shared', 'events.js')) continue;
    for (const call of strays(readFileSync(path, 'utf8'))) offenders.push(`${name}: ${call}`);
  }
  assert.deepEqual(offenders, []);
});

test('the rule tells the named events from the browser\'s own', () => {
  const cases = [
    ["window.addEventListener(SOLAR_DATA, (e) => {});", ['addEventListener(SOLAR_DATA']],
    ["globalThis.window?.addEventListener(PULSE_SESSION_CLEARED, clear);", ['addEventListener(PULSE_SESSION_CLEARED']],
    ["for (const type of NAMES) window.addEventListener(type, manual);", ['addEventListener(type']],
    ["window.dispatchEvent(new CustomEvent('cv-solar-data', { detail }));", ["dispatchEvent('cv-solar-data'"]],
    ["window.addEventListener('keydown', (e) => {});", []],
    ["window.addEventListener('resize', fit);", []],
    ["button.addEventListener('click', go);", []],
    ["listen(SOLAR_DATA, (e) => {});", []],
  ];
  for (const [text, expected] of cases) assert.deepEqual(strays(text), expected, text);
});

test('listen returns the function that removes its listener, and only its own', () => {
  const had = Object.hasOwn(globalThis, 'window');
  globalThis.window = new EventTarget();
  try {
    const heard = [];
    const stopFirst = events.listen(events.SPACE_TIME, (e) => heard.push(['first', e.detail]));
    events.listen(events.SPACE_TIME, (e) => heard.push(['second', e.detail]));
    events.send(events.SPACE_TIME, 1);
    stopFirst();
    events.send(events.SPACE_TIME, 2);
    stopFirst();
    assert.deepEqual(heard, [['first', 1], ['second', 1], ['second', 2]]);
  } finally {
    if (!had) delete globalThis.window;
  }
  assert.equal(typeof events.listen(events.SPACE_TIME, () => {}), 'function', 'without a window too');
});
