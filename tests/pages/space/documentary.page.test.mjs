// The documentary in chromium: the play bar and film clock, the director's
// presentations on the side panel, the context image, the pointer, the sound
// and the stored memory. The film is driven frame by frame on a small page
// with the real modules; the Pulse page itself shows the bar and a presentation.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import { join } from 'node:path';
import { launch, openPage, settle, unlockedCommands } from '../testing/pulse_harness.mjs';
import { SCREENSHOT_DIR } from '../testing/page_harness.mjs';

// The screenshot is rewritten only on request, so a test run leaves the tree clean.
const SHOTS = process.env.UPDATE_SCREENSHOTS === '1' ? SCREENSHOT_DIR : mkdtempSync(join(os.tmpdir(), 'documentary-shots-'));

const T = 1_750_000_000;
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';
const FILM_PAGE = `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>film</title>
<link rel="stylesheet" href="../shared/controls.css"><link rel="stylesheet" href="pulse.css"><link rel="stylesheet" href="../space/documentary/documentary.css"></head>
<body class="solar-mode"><canvas id="film-canvas" width="300" height="200"></canvas>
<aside id="space-observatory"><details id="space-observatory-panel" open><summary>Observatory</summary></details></aside></body></html>`;

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

// A recording AudioContext: oscillators with their frequency, gains with their targets.
function audioStub() {
  window.__audio = { oscillators: [], targets: [], created: 0 };
  class Param {
    constructor() {
      this.value = 0;
    }
    setValueAtTime() {}
    linearRampToValueAtTime() {}
    exponentialRampToValueAtTime() {}
    setTargetAtTime(v) {
      this.value = v;
      window.__audio.targets.push(v);
    }
  }
  class Node {
    connect(n) {
      return n;
    }
    disconnect() {}
  }
  window.AudioContext = class extends Node {
    constructor() {
      super();
      if (window.__audioFails) throw new Error('no device');
      window.__audio.created += 1;
      this.state = 'running';
      this.currentTime = 0;
      this.destination = new Node();
    }
    resume() {
      return Promise.resolve();
    }
    createGain() {
      const g = new Node();
      g.gain = new Param();
      return g;
    }
    createOscillator() {
      const o = new Node();
      o.frequency = new Param();
      o.start = () => window.__audio.oscillators.push(o.frequency.value);
      o.stop = (at) => {
        if (at !== undefined) setTimeout(() => o.onended?.(), 1500);
      };
      return o;
    }
  };
}

// The small film page: the real play bar and documentary on a recording camera.
async function openFilm({ random = 0.5, commands = {}, storage = null, still = false } = {}) {
  const h = await openPage(browser, '/pulse/film.html', {
    overrides: new Map([['/pulse/film.html', { body: FILM_PAGE }]]),
    commands,
    clock: { time: T * 1000 },
  });
  await h.page.evaluate(audioStub);
  await h.page.evaluate(
    async ({ random, storage, still }) => {
      if (storage !== null) localStorage.setItem('cv-documentary-v1', storage);
      Math.random = () => random;
      const m = await import('../space/documentary/film.js');
      window.__shots = [];
      const camera = { active: true, animationShot: (shot, phase) => window.__shots.push([shot.name, phase]) };
      window.__point = { x: 0.2, y: -0.1, z: 0.5 };
      window.__film = m.installAnimation({
        camera,
        canvas: document.getElementById('film-canvas'),
        reduced: () => still,
        project: () => window.__point,
        available: () => ['sun', 'earth', 'moon'],
        prepare: () => Promise.resolve(),
      });
      window.__t = 100;
      // Frames of 0.1 s until `until(film)` holds or `frames` ran out.
      window.__run = (frames, until = () => false) => {
        for (let i = 0; i < frames; i += 1) {
          window.__film.update({ nowMs: window.__t * 1000 });
          window.__t += 0.1;
          if (until()) return true;
        }
        return false;
      };
      window.dispatchEvent(new CustomEvent('cv-solar-view', { detail: 1 }));
    },
    { random, storage, still },
  );
  return h;
}
const panel = (page) =>
  page.evaluate(() => {
    const p = document.getElementById('space-documentary');
    const text = (s) => p.querySelector(s).textContent;
    const shown = (s) => !p.querySelector(s).hidden;
    return {
      hidden: p.hidden,
      compact: p.dataset.compact,
      presenting: document.body.classList.contains('documentary-presenting'),
      kind: text('.doc-kind'),
      title: text('.doc-title'),
      subtitle: shown('.doc-subtitle') ? text('.doc-subtitle') : null,
      copy: text('.doc-copy'),
      meta: shown('.doc-meta') ? text('.doc-meta') : null,
      link: p.querySelector('.doc-link').getAttribute('href'),
      state: document.body.dataset.documentaryState,
    };
  });
const film = (page) => page.evaluate(() => Number(document.getElementById('space-animation').dataset.film));
const flares = (rows, now) => ({ live: true, selectedTime: now, feeds: { flare: { data: rows, checked: now } } });
const send = (page, snapshot) => page.evaluate((s) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s })), snapshot);

test('play, the film clock, the shot status and ten hidden minutes', async () => {
  const h = await openFilm();
  const { page } = h;
  assert.equal(await page.textContent('#space-observatory-panel > summary + #space-animation #space-animation-status'), '360 scenes · one minute each');
  await page.click('#space-animation-play');
  assert.equal(await page.textContent('#space-animation-play'), 'Stop animation');
  assert.equal(await page.getAttribute('#space-animation', 'data-playing'), 'true');
  await page.evaluate(() => window.__run(1));
  assert.equal(await page.textContent('#space-animation-status'), '1 / 360 · Earth · ocean and terminator');
  await page.evaluate(() => window.__run(700, () => document.getElementById('space-animation-status').textContent.startsWith('2 ')));
  assert.equal(await page.textContent('#space-animation-status'), '2 / 360 · Full panorama · 360° orbit · 1');
  assert.equal(await page.evaluate(() => document.body.dataset.documentaryState), 'QUIET_CINEMATIC_EXPLORATION', 'the first opportunity is declined');
  // Ten minutes without frames, the view hidden in between.
  const before = await film(page);
  await page.evaluate(() => {
    window.dispatchEvent(new CustomEvent('cv-pulse-visible', { detail: false }));
    window.__t += 600;
    window.dispatchEvent(new CustomEvent('cv-pulse-visible', { detail: true }));
    window.__run(1);
  });
  assert.ok((await film(page)) - before <= 0.1, `${before} → ${await film(page)}`);
  // Even without the notice a long gap is only one clamped step.
  const again = await film(page);
  await page.evaluate(() => {
    window.__t += 600;
    window.__run(1);
  });
  assert.ok(Math.abs((await film(page)) - again - 0.1) < 1e-6);
  await page.keyboard.press('Escape');
  assert.equal(await page.textContent('#space-animation-play'), 'Play animation');
  assert.equal(await page.textContent('#space-animation-status'), '360 scenes · one minute each');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a pointer move without a button keeps the film; a press stops it as a manual override', async () => {
  const h = await openFilm();
  const { page } = h;
  await page.click('#space-animation-play');
  await page.mouse.move(100, 100);
  await page.mouse.move(150, 120);
  assert.equal(await page.getAttribute('#space-animation', 'data-playing'), 'true');
  await page.mouse.down();
  assert.equal(await page.getAttribute('#space-animation', 'data-playing'), 'false');
  assert.equal(await page.textContent('#space-animation-status'), 'Animation stopped · manual camera');
  assert.equal(await page.evaluate(() => document.body.dataset.documentaryState), 'MANUAL_CAMERA_OVERRIDE');
  await page.mouse.up();
  await page.click('#space-animation-play');
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-space-preset', { detail: 'north' })));
  assert.equal(await page.textContent('#space-animation-status'), 'Animation stopped · manual camera');
  await page.click('#space-animation-play');
  await page.mouse.move(100, 100);
  await page.mouse.wheel(0, 40);
  assert.equal(await page.textContent('#space-animation-status'), 'Animation stopped · manual camera', 'a wheel step');
  await h.close();
});

test('a fact, then a long presentation that holds the film', async () => {
  const h = await openFilm({ random: 0.5 });
  const { page } = h;
  await page.click('#space-animation-play');
  assert.ok(await page.evaluate(() => window.__run(3000, () => !document.getElementById('space-documentary').hidden)));
  const fact = await panel(page);
  assert.equal(fact.compact, 'true');
  assert.equal(fact.presenting, false);
  assert.equal(fact.kind, 'DID YOU KNOW?');
  assert.equal(fact.title, 'A magnetic gate');
  assert.equal(fact.subtitle, null);
  assert.equal(fact.meta, null);
  assert.match(fact.link, /^https:\/\//);
  assert.deepEqual(
    await page.evaluate(() => ['target', 'rel', 'referrerpolicy'].map((a) => document.querySelector('#space-documentary .doc-link').getAttribute(a))),
    [null, 'noopener noreferrer', 'no-referrer'],
  );
  assert.equal(fact.state, 'SHORT_EDUCATIONAL_FACT');
  assert.equal(await page.textContent('#space-animation-status'), '3 / 360 · Northern aurora · 1');
  await h.close();

  const l = await openFilm({ random: 0.1 });
  await l.page.click('#space-animation-play');
  assert.ok(await l.page.evaluate(() => window.__run(3000, () => !document.getElementById('space-documentary').hidden)));
  const long = await panel(l.page);
  assert.equal(long.compact, 'false');
  assert.equal(long.presenting, true);
  assert.equal(long.kind, 'SCIENTIFIC EXPLANATION');
  assert.equal(long.title, 'Earth’s magnetic environment');
  assert.equal(long.subtitle, 'An invisible boundary');
  assert.equal(long.state, 'LONG_EDUCATIONAL_PRESENTATION');
  const held = await film(l.page);
  await l.page.evaluate(() => window.__run(50));
  assert.equal(await film(l.page), held, 'the film time stands still');
  const last = await l.page.evaluate(() => window.__shots.at(-1));
  assert.equal(last[0], 'Earth’s magnetic environment');
  // The pointer runs from the panel to the projected point; above z 1 it hides.
  const pointer = () => l.page.evaluate(() => getComputedStyle(document.getElementById('space-documentary-pointer')).display);
  assert.notEqual(await pointer(), 'none');
  await l.page.evaluate(() => {
    window.__point = { x: 0, y: 0, z: 1.0001 };
    window.__run(3);
  });
  assert.equal(await pointer(), 'none');
  await l.close();
});

test('reduced motion holds the camera at phase 0, in the film and in a presentation', async () => {
  const h = await openFilm({ random: 0.1, still: true });
  await h.page.click('#space-animation-play');
  assert.ok(await h.page.evaluate(() => window.__run(3000, () => document.body.classList.contains('documentary-presenting'))));
  await h.page.evaluate(() => window.__run(100));
  const phases = await h.page.evaluate(() => [...new Set(window.__shots.map(([, phase]) => phase))]);
  assert.deepEqual(phases, [0]);
  assert.ok(await film(h.page) > 100, 'the film itself runs on');
  await h.close();
});

test('an event presentation carries its source and time; a session clear stops film, director, panel and sound', async () => {
  const h = await openFilm();
  const { page } = h;
  await page.check('#documentary-sound');
  await page.click('#space-animation-play');
  await send(page, flares([], T));
  await send(page, flares([{ id: 'f1', class: 'M2.5', t: T - 120, location: 'N10E20' }], T + 1));
  await page.evaluate(() => window.__run(2));
  const shown = await panel(page);
  assert.equal(shown.title, 'M2.5 solar flare');
  assert.equal(shown.subtitle, 'What the source reports');
  assert.equal(shown.kind, 'NEW EVENT');
  assert.equal(shown.meta, `NASA DONKI · ${new Date((T - 120) * 1000).toISOString().replace('T', ' ').slice(0, 16)} UTC`);
  assert.equal(shown.compact, 'false');
  assert.equal(shown.state, 'BREAKING_EVENT_PRESENTATION');
  assert.deepEqual(await page.evaluate(() => window.__audio.oscillators), [65.4, 220], 'the ambience and one chime');
  await page.evaluate(() => window.dispatchEvent(new Event('cv-pulse-session-cleared')));
  const cleared = await panel(page);
  assert.equal(cleared.hidden, true);
  assert.equal(cleared.presenting, false);
  assert.equal(cleared.state, 'ANIMATION_DISABLED');
  assert.equal(await page.getAttribute('#space-animation', 'data-playing'), 'false');
  assert.equal(await page.evaluate(() => document.getElementById('space-animation').hidden), true);
  assert.equal(await page.evaluate(() => window.__audio.targets.at(-2)), 0, 'the master falls silent');
  await h.close();
});

test('the context image of a Sun presentation at "now" asks with a whole time and shows four tiles', async () => {
  const asked = [];
  const commands = {
    solar_observation: (args) => {
      asked.push(args);
      if (!Number.isInteger(args.time)) return { reject: 'Invalid arguments' };
      return { channel: args.channel, requested: args.time, observed: args.time - 300, imageId: 77, tiles: [PNG, PNG, PNG, PNG] };
    },
  };
  const h = await openFilm({ random: 0.1, commands });
  const { page } = h;
  await page.click('#space-animation-play');
  const found = await page.evaluate(() =>
    window.__run(200000, () => {
      const item = window.__film.documentary.director.current;
      return item !== null && item.body === 'sun' && item.chapter === 1;
    }),
  );
  assert.ok(found);
  await page.waitForFunction(() => !document.querySelector('#space-documentary .doc-figure').hidden);
  assert.equal(asked.length, 1);
  assert.equal(asked[0].channel, 'aia304');
  assert.ok(Number.isInteger(asked[0].time));
  assert.equal(await page.locator('.doc-tiles img[alt="NASA SDO observation tile"]').count(), 4);
  assert.match(await page.textContent('.doc-caption'), /^NASA SDO \/ Helioviewer · AIA304 · \d{4}-\d\d-\d\d \d\d:\d\d UTC · ID 77\. False-colour EUV\. Temporal context only;/);
  await h.close();
});

test('context replies: 3,600 s old shown, 3,601 s not; a fourth slot evicts the oldest', async () => {
  const asked = [];
  const lag = { value: 3600 };
  const commands = {
    solar_observation: (args) => {
      asked.push(args.time);
      return { channel: 'aia304', observed: args.time - lag.value, imageId: 1, tiles: [PNG, PNG, PNG, PNG] };
    },
  };
  const h = await openFilm({ commands });
  const { page } = h;
  const ask = (time) =>
    page.evaluate(async (time) => {
      const view = window.__film.documentary.view;
      view.show({ title: 'Sun', text: 'x', source: 'https://example.org/' }, { compact: true });
      await view.observation(time);
      return !document.querySelector('#space-documentary .doc-figure').hidden;
    }, time);
  const wait = ask;
  assert.equal(await wait(T), true);
  lag.value = 3601;
  assert.equal(await wait(T + 600), false);
  assert.equal(await wait(T + 1200.7), false);
  assert.equal(await wait(T + 1800), false);
  assert.deepEqual(asked, [T, T + 600, T + 1200, T + 1800]);
  lag.value = 0;
  await wait(T + 1210);
  assert.equal(asked.length, 4, 'a cached slot');
  await wait(T + 5);
  assert.equal(asked.length, 5, 'the oldest slot was evicted');
  await h.close();
});

test('a second chime within 45 s is not played; a failing audio device unticks the box', async () => {
  const h = await openFilm();
  const { page } = h;
  await page.check('#documentary-sound');
  await page.click('#space-animation-play');
  await page.clock.pauseAt(T * 1000 + 5000);
  const chime = (p) => page.evaluate((p) => window.__film.documentary.audio.notify(p), p);
  assert.equal(await chime(4), true);
  await page.clock.runFor(30000);
  assert.equal(await chime(3), false);
  await page.clock.runFor(15000);
  assert.equal(await chime(3), true);
  assert.deepEqual(await page.evaluate(() => window.__audio.oscillators), [65.4, 330, 220]);
  await h.close();

  const f = await openFilm();
  await f.page.evaluate(() => {
    window.__audioFails = true;
  });
  await f.page.check('#documentary-sound').catch(() => {});
  assert.equal(await f.page.isChecked('#documentary-sound'), false);
  await f.close();
});

test('the memory survives a reload without its subject times', async () => {
  const h = await openFilm();
  await h.page.click('#space-animation-play');
  await send(h.page, flares([], T));
  await send(h.page, flares([{ id: 'f1', class: 'X1', t: T - 60 }], T + 1));
  await h.page.evaluate(() => window.__run(2));
  await h.page.keyboard.press('Escape');
  const stored = await h.page.evaluate(() => localStorage.getItem('cv-documentary-v1'));
  await h.close();
  const memory = JSON.parse(stored);
  assert.deepEqual(Object.keys(memory).sort(), ['history', 'ledger', 'rotations', 'subjects']);
  assert.deepEqual(Object.keys(memory.subjects), ['sun']);
  assert.deepEqual(memory.ledger.families, ['flare']);

  const r = await openFilm({ storage: stored });
  const saved = await r.page.evaluate(() => window.__film.documentary.director.save());
  assert.deepEqual(saved.subjects, {});
  assert.deepEqual(saved.history, memory.history);
  await r.page.click('#space-animation-play');
  await send(r.page, flares([{ id: 'f1', class: 'X1', t: T - 60 }], T + 100));
  assert.equal(await r.page.evaluate(() => window.__film.documentary.director.queue.length), 0, 'known before the reload');
  await send(r.page, flares([{ id: 'f2', class: 'M1', t: T + 50 }, { id: 'f1', class: 'X1', t: T - 60 }], T + 101));
  assert.deepEqual(await r.page.evaluate(() => window.__film.documentary.director.queue.map((e) => e.id)), ['flare:f2'], 'no new baseline needed');
  await r.close();

  const bad = await openFilm({ storage: '{not json' });
  assert.deepEqual(bad.errors, []);
  await bad.close();
});

// The Pulse page, zoomed out into the space view.

test('the Pulse page: Play closes a running tour; a presentation beside the space view', { timeout: 90000 }, async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { ...unlockedCommands() },
  });
  const { page } = h;
  await page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  await page.mouse.move(780, 400);
  for (let i = 0; i < 12; i += 1) await page.mouse.wheel(0, 600);
  await page.waitForFunction(() => document.getElementById('space-animation')?.hidden === false, null, { timeout: 30000 });
  // A running tour: the page's own, started from its observatory panel.
  assert.ok(await page.$('#space-tour'), 'the page has its tour panel');
  await page.evaluate(() => {
    const observatory = document.getElementById('space-observatory-panel');
    if (observatory) observatory.open = true;
  });
  await page.click('#space-tour-start');
  assert.equal(await page.evaluate(() => document.getElementById('space-tour').hidden), false);
  assert.match(await page.textContent('#space-tour .space-tour-title'), /^1 \/ \d+ · /);
  await page.click('#space-animation-play');
  assert.equal(await page.evaluate(() => document.getElementById('space-tour').hidden), true);
  assert.equal(await page.textContent('#space-animation-play'), 'Stop animation');
  await page.waitForFunction(() => document.getElementById('space-animation-status').textContent.includes(' / 360 · '));
  const now = Math.floor(Date.now() / 1000);
  await send(page, flares([], now));
  await send(page, flares([{ id: 'f1', class: 'X1.2', t: now - 200, location: null }], now + 1));
  await page.waitForFunction(() => document.body.classList.contains('documentary-presenting'));
  const shown = await panel(page);
  assert.equal(shown.title, 'X1.2 solar flare');
  await settle(page, 1200);
  await page.screenshot({ path: join(SHOTS, 'pulse-documentary-presentation.png') });
  assert.deepEqual(await h.csp(), []);
  assert.deepEqual(h.foreign, []);
  assert.deepEqual(h.errors, []);
  await h.close();
});
