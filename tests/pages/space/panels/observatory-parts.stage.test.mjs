// The observatory's parts alone on a bare page: the panel visibility, the
// provenance list's pace, the settings rows' events; and the whole box's
// dispose() leaves no listener, observer, timer or element of its own behind;
// the overflow cues, disposed after a scrolled and growing panel, neither.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from '../../testing/pulse_harness.mjs';
import { watchLeftovers } from '../../testing/leftovers.mjs';

const PAGE = '<div class="solar-left"><header class="solar-heading"><p>heading</p></header></div><div class="solar-right"></div><input id="names" type="checkbox"><input id="typed">';
const STAGE = new Map([['/pulse/stage.html', { body: `<!doctype html><html><head><meta charset="utf-8"></head><body>${PAGE}</body></html>` }]]);
// A bare page with one cut panel for the overflow cues (styled from the script, as the policy asks).
const PANEL_STAGE = new Map([['/pulse/stage.html', { body: '<!doctype html><html><head><meta charset="utf-8"></head><body><div class="space-panel" id="panel"><p id="tall">tall</p></div></body></html>' }]]);
const stage = (options = {}) => openPage(browser, '/pulse/stage.html', { overrides: STAGE, prepare: watchLeftovers, ...options });

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('the panel visibility: the toggle and H flip it and remember it, each panel gets one collapse button, dispose() takes all back', async () => {
  const h = await stage();
  const { page } = h;
  await page.evaluate(async () => {
    window.__leftovers.start();
    const { installPanelVisibility } = await import('/space/panels/observatory-visibility.js');
    window.__panels = installPanelVisibility();
  });
  const state = () =>
    page.evaluate(() => ({
      hidden: document.body.classList.contains('space-panels-hidden'),
      stored: localStorage.getItem('cv-space-panels'),
      toggle: document.getElementById('space-panels-toggle')?.textContent ?? null,
      buttons: document.querySelectorAll('.space-collapse').length,
    }));
  assert.deepEqual(await state(), { hidden: false, stored: null, toggle: 'Hide panels · H', buttons: 2 });
  await page.evaluate(() => document.getElementById('space-panels-toggle').click());
  assert.deepEqual(await state(), { hidden: true, stored: 'hidden', toggle: 'Show panels · H', buttons: 2 });
  await page.focus('#typed');
  await page.keyboard.press('h');
  await page.keyboard.press('Control+h');
  assert.equal((await state()).hidden, true, 'typing and Ctrl+H do not flip it');
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.press('H');
  assert.deepEqual(await state(), { hidden: false, stored: 'shown', toggle: 'Hide panels · H', buttons: 2 });

  const collapsed = await page.evaluate(() => {
    document.body.append(Object.assign(document.createElement('div'), { className: 'solar-bottom' }));
    window.__panels.fitCollapse();
    window.__panels.fitCollapse();
    document.querySelector('.solar-right > .space-collapse').click();
    const right = document.querySelector('.solar-right');
    return { count: document.querySelectorAll('.space-collapse').length, right: right.classList.contains('space-collapsed'), stored: localStorage.getItem('cv-panel-.solar-right'), text: right.firstChild.textContent };
  });
  assert.deepEqual(collapsed, { count: 3, right: true, stored: 'true', text: '+' });

  const after = await page.evaluate(() => {
    document.getElementById('space-panels-toggle').click();
    window.__panels.dispose();
    return {
      ...window.__leftovers.report(),
      toggle: document.getElementById('space-panels-toggle') !== null,
      buttons: document.querySelectorAll('.space-collapse').length,
      classes: document.body.className + document.querySelector('.solar-right').className,
    };
  });
  assert.deepEqual(after, { listeners: [], observers: 0, timers: [], frames: 0, toggle: false, buttons: 0, classes: 'solar-right' });
  await page.keyboard.press('h');
  assert.equal((await state()).hidden, false, 'a disposed toggle hears no key');
  await h.close();
});

test('the provenance list: at once, then at most once a second with the latest; clear() empties it and drops the wait', async () => {
  const h = await stage();
  const seen = await h.page.evaluate(async () => {
    const { createProvenanceFeed } = await import('/space/panels/observatory-provenance.js');
    const list = document.createElement('div');
    const feed = createProvenanceFeed(list);
    const now = Date.now() / 1000;
    const feedOf = (source) => ({ data: [{ t: now - 60, speed: 420, density: 6 }], checked: now - 20, source, error: null });
    const snapshot = (...sources) => ({ live: true, selectedTime: now, feeds: Object.fromEntries(sources.map((s, i) => [i ? `f${i}` : 'wind', feedOf(s)])) });
    const headings = () => [...list.children].map((p) => p.firstChild.textContent);
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    feed.update(snapshot('one'));
    const out = { first: headings() };
    feed.update(snapshot('two'));
    feed.update(snapshot('two', 'three'));
    out.soon = headings();
    await wait(1200);
    out.later = headings();
    feed.update(snapshot('four'));
    feed.clear();
    out.cleared = list.children.length;
    await wait(1200);
    out.stillCleared = list.children.length;
    return out;
  });
  const named = (list) => list.map((h) => h.split(' · ').at(-1));
  assert.deepEqual(named(seen.first).slice(0, 1), ['one']);
  assert.deepEqual(named(seen.soon).slice(0, 1), ['one'], 'a snapshot sooner than a second waits');
  assert.deepEqual(named(seen.later).slice(0, 2), ['two', 'three'], 'the latest one is shown when the second is over');
  assert.equal(seen.cleared, 0);
  assert.equal(seen.stillCleared, 0, 'the wait ended with clear()');
  await h.close();
});

test('the settings rows: each choice sends its event and writes what it owns; dispose() removes what it set outside its rows', async () => {
  const h = await stage();
  const seen = await h.page.evaluate(async () => {
    window.__leftovers.start();
    const events = [];
    for (const type of ['cv-space-scale', 'cv-space-observer', 'cv-solar-camera', 'cv-space-preset', 'cv-space-layers', 'cv-space-star-search', 'cv-space-boundaries', 'cv-space-milkyway']) {
      window.addEventListener(type, (e) => events.push([type, e.detail ?? null]));
    }
    const base = window.__leftovers.report().listeners.length;
    const { buildSettings } = await import('/space/panels/observatory-settings.js');
    const settings = buildSettings();
    document.body.append(settings.element, settings.lightNote, settings.scaleNote, settings.starSearch);
    const $ = (id) => document.getElementById(id);
    const change = (id, value) => {
      const e = $(id);
      if (e.type === 'checkbox') e.checked = value;
      else e.value = value;
      e.dispatchEvent(new Event('change', { bubbles: true }));
    };
    const body = () => ({ ...document.body.dataset });
    const out = { at: body(), heading: document.querySelector('.solar-heading p').textContent, light: settings.lightNote.textContent };
    change('space-scale', 'physical');
    out.physical = { at: body(), heading: document.querySelector('.solar-heading p').textContent, note: settings.scaleNote.textContent.slice(0, 9) };
    change('space-observer', 'mars');
    change('space-light-time', 'apparent');
    out.apparent = { at: body(), light: settings.lightNote.textContent };
    change('space-preset', '');
    change('space-preset', 'night');
    change('space-layer-wind', false);
    change('space-boundaries', true);
    $('space-star-input').value = 'HIP 1';
    $('space-star-search').requestSubmit();
    window.dispatchEvent(new CustomEvent('cv-space-cinematic-state', { detail: true }));
    out.cinematic = $('space-cinematic').checked;
    change('names', true);
    out.geography = $('space-geography').checked;
    $('space-geography').click();
    out.names = $('names').checked;
    out.layers = { ...settings.layers };
    out.events = events;
    settings.dispose();
    // Its own rows' listeners go with the rows; the page's box and the window stay.
    const rows = [settings.element, settings.lightNote, settings.scaleNote, settings.starSearch];
    for (const e of rows) e.remove();
    out.left = window.__leftovers.report().listeners.slice(base);
    out.afterAt = body();
    window.dispatchEvent(new CustomEvent('cv-space-cinematic-state', { detail: false }));
    change('names', true);
    out.afterCinematic = rows[0].querySelector('#space-cinematic').checked;
    out.afterGeography = rows[0].querySelector('#space-geography').checked;
    return out;
  });
  assert.deepEqual(seen.at, { spaceScale: 'educational', apparent: 'false', observer: 'earth' });
  assert.equal(seen.heading, 'Educational scale · illustrative scene · distances and Sun size compressed');
  assert.equal(seen.light, 'Geometric positions. No light-time correction.');
  assert.deepEqual(seen.physical, { at: { spaceScale: 'physical', apparent: 'false', observer: 'earth' }, heading: 'Physical proportions · modelled ephemeris · observations and forecasts labelled separately', note: 'MODELLED ' });
  assert.deepEqual(seen.apparent, { at: { spaceScale: 'physical', apparent: 'true', observer: 'mars' }, light: 'Light time and aberration corrected for mars centre. Not a surface observer; no refraction. Camera travel does not change the chosen observer.' });
  assert.deepEqual(seen.events, [
    ['cv-space-scale', 'physical'],
    ['cv-space-observer', { apparent: false, observer: 'mars' }],
    ['cv-solar-camera', 'mars'],
    ['cv-space-observer', { apparent: true, observer: 'mars' }],
    ['cv-space-preset', 'night'],
    ['cv-space-layers', { magnetopause: false, wind: false, field: true, north: true, south: true, cme: true }],
    ['cv-space-boundaries', true],
    ['cv-space-star-search', 'HIP 1'],
  ]);
  assert.equal(seen.cinematic, true);
  assert.equal(seen.geography, true, 'the page’s box shows on the row');
  assert.equal(seen.names, false, 'the row sets the page’s box');
  assert.equal(seen.layers.wind, false);
  assert.deepEqual(seen.left, [], 'no listener outside its rows is left');
  assert.deepEqual(seen.afterAt, {});
  assert.equal(seen.afterCinematic, true, 'a disposed row hears no camera');
  assert.equal(seen.afterGeography, false, 'a disposed row follows the page’s box no more');
  await h.close();
});

test('the observatory disposed: no listener, observer or timer of it or its sub-panels left, no box, toggle or tour', async () => {
  const h = await stage();
  const seen = await h.page.evaluate(async () => {
    window.__leftovers.start();
    const { installSpaceControls } = await import('/space/panels/observatory.js');
    const controls = installSpaceControls();
    const installed = window.__leftovers.report();
    const now = Date.now() / 1000;
    window.dispatchEvent(new CustomEvent('cv-solar-view', { detail: 1 }));
    window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: true, selectedTime: now, feeds: {} } }));
    window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: true, selectedTime: now, feeds: {} } }));
    const shown = !document.getElementById('space-observatory').hidden;
    controls.dispose();
    return {
      installed,
      shown,
      left: window.__leftovers.report(),
      elements: ['space-observatory', 'space-panels-toggle', 'space-tour'].filter((id) => document.getElementById(id)),
      collapse: document.querySelectorAll('.space-collapse').length,
    };
  });
  for (const l of ['window cv-solar-view', 'window keydown', 'document keydown', 'input#names change']) assert.ok(seen.installed.listeners.includes(l), `${l} in ${seen.installed.listeners.join(', ')}`);
  assert.ok(seen.installed.observers >= 3 && seen.installed.timers.filter((t) => t.startsWith('interval')).length === 2, JSON.stringify(seen.installed));
  assert.equal(seen.shown, true);
  assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [], frames: 0 });
  assert.deepEqual(seen.elements, []);
  assert.equal(seen.collapse, 0);
  await h.close();
});

test('the overflow cues follow a scrolled and growing panel; dispose() leaves no listener or observer on it', async () => {
  const h = await stage({ overrides: PANEL_STAGE });
  const seen = await h.page.evaluate(async () => {
    const { installOverflowCues } = await import('/shared/overflow-cue.js');
    const panel = document.getElementById('panel');
    // The page's policy allows styles set from a script only.
    Object.assign(panel.style, { position: 'fixed', top: '0', left: '0', width: '200px', height: '100px', overflowY: 'auto' });
    Object.assign(document.getElementById('tall').style, { height: '400px', margin: '0' });
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));
    const sides = () => ['above', 'below'].filter((side) => panel.classList.contains(`space-more-${side}`));
    window.__leftovers.start();
    const cues = installOverflowCues('.space-panel');
    const out = { installed: window.__leftovers.report(), first: sides() };
    panel.scrollTop = 50;
    await frames();
    out.scrolled = sides();
    panel.scrollTop = 300;
    await frames();
    out.end = sides();
    const more = document.createElement('p');
    Object.assign(more.style, { height: '200px', margin: '0' });
    panel.append(more);
    await frames();
    out.grown = sides();
    cues.dispose();
    out.left = window.__leftovers.report();
    out.atDispose = sides();
    panel.scrollTop = 0;
    panel.replaceChildren();
    await frames();
    out.after = sides();
    return out;
  });
  assert.deepEqual(seen.installed.listeners.sort(), ['div#panel scroll', 'div#panel toggle', 'document scroll']);
  assert.ok(seen.installed.observers >= 2, JSON.stringify(seen.installed));
  assert.deepEqual(seen.first, ['below']);
  assert.deepEqual(seen.scrolled, ['above', 'below']);
  assert.deepEqual(seen.end, ['above']);
  assert.deepEqual(seen.grown, ['above', 'below'], 'content that comes is cut below');
  assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [], frames: 0 });
  assert.deepEqual([seen.atDispose, seen.after], [['above', 'below'], ['above', 'below']], 'a disposed cue marks the panel no more');
  assert.deepEqual(h.errors, []);
  await h.close();
});
