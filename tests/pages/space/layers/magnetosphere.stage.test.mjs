// The magnetopause, storm shell, chime, field lines and aurora in chromium
// (WebGL through SwiftShader), driven with fixture snapshots the way the scene
// host drives them, on a page that carries only the hosts they mount into.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, openPage, unlockedCommands } from '../../testing/pulse_harness.mjs';
import { SCREENSHOT_DIR } from '../../testing/page_harness.mjs';

const SHOTS = process.env.UPDATE_SCREENSHOTS === '1' ? SCREENSHOT_DIR : mkdtempSync(path.join(os.tmpdir(), 'magneto-shots-'));
const FIXTURE = '/pulse/magneto-fixture.html';
const HTML = `<!doctype html><html lang="en"><head><meta charset="utf-8"><link rel="stylesheet" href="../shared/controls.css"><link rel="stylesheet" href="pulse.css"><link rel="stylesheet" href="../space/panels/observatory.css"><link rel="stylesheet" href="../space/layers/magnetosphere/storm.css"></head>
<body class="solar-mode"><section id="solar-panel"></section><aside id="space-observatory" class="space-observatory"></aside><div id="view"></div></body></html>`;

const NOW = Math.floor(Date.now() / 1000);
function snapshot({ g = 3, bzAge = 60, live = true, aurora } = {}) {
  const feeds = {
    wind: { data: [{ t: NOW - 60, speed: 620, density: 9, temperature: 1e5 }], checked: NOW },
    mag: { data: [{ t: NOW - bzAge, bx: 1, by: 2, bz: -8, bt: 9 }], checked: NOW },
    scales: { data: { t: NOW - 120, g, s: 0, r: 0 }, checked: NOW },
  };
  if (aurora) feeds.aurora = { data: aurora, checked: NOW - 30 };
  return { live, selectedTime: NOW, feeds };
}

// An auroral oval in both hemispheres, brighter on the night side of longitude 180.
function ovalGrid() {
  const bytes = new Uint8Array(65160);
  for (let row = 0; row < 181; row += 1)
    for (let lon = 0; lon < 360; lon += 1) {
      const lat = row - 90;
      const centre = 67 + 4 * Math.cos(((lon - 180) * Math.PI) / 180);
      const v = 95 * Math.exp(-(((Math.abs(lat) - centre) / 3.2) ** 2));
      bytes[row * 360 + lon] = Math.min(100, Math.round(v));
    }
  return { t: NOW - 900, forecast: NOW - 900 + 1800, longitudeStep: 1, latitudeStep: 1, encoding: 'u8-base64-latlon-360x181', grid: Buffer.from(bytes).toString('base64') };
}

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

async function open(init = {}) {
  const h = await openPage(browser, FIXTURE, { overrides: new Map([[FIXTURE, { body: HTML }]]), init, bridge: false, viewport: { width: 900, height: 640 } });
  // The scene the host would give: an Earth at the educational place, the Sun toward −X.
  await h.page.evaluate(async () => {
    const THREE = await import('../vendor/three.module.js');
    const [{ createMagnetopause }, { createStormEffects }, { createMagneticField }, { createAurora }, { makeFrame }] = await Promise.all(
      ['../space/layers/magnetosphere/magnetopause.js', '../space/layers/magnetosphere/storm.js', '../space/layers/magnetosphere/field-lines.js', '../space/layers/magnetosphere/aurora.js', '../space/base/frame.js'].map((m) => import(m)),
    );
    const renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true });
    renderer.setSize(900, 640);
    document.getElementById('view').append(renderer.domElement);
    const scene = new THREE.Scene();
    const camera = new THREE.PerspectiveCamera(38, 900 / 640, 0.01, 200);
    const earth = new THREE.Group();
    earth.position.set(4.824, 0, 0);
    scene.add(earth);
    const globe = new THREE.Mesh(new THREE.SphereGeometry(1, 64, 48), new THREE.MeshPhongMaterial({ color: 0x2a5a8c, emissive: 0x0a1828 }));
    earth.add(globe);
    const light = new THREE.DirectionalLight(0xffffff, 2.2);
    light.position.set(-5.784, 0, 0);
    scene.add(light, new THREE.AmbientLight(0xabc6ff, 0.15));
    const bodies = { sun: { position: new THREE.Vector3(-5.784, 0, 0), radius: 1.25 }, earth: { position: earth.position, radius: 1 } };
    const field = createMagneticField();
    field.mesh.position.copy(earth.position);
    scene.add(field.mesh);
    const magnetopause = createMagnetopause(scene);
    window.mg = {
      THREE, renderer, scene, camera, earth, bodies, field,
      magnetopause,
      storm: createStormEffects(scene, { boundary: () => magnetopause.state }),
      aurora: createAurora(earth),
      snapshot: null,
      // One frame as the host draws it.
      frame({ active = true, physical = false, reduced = true, layers = { north: true, south: true, field: true } } = {}) {
        const { magnetopause, storm, aurora } = window.mg;
        earth.updateMatrixWorld(true);
        const f = makeFrame({ seconds: Date.now() / 1000, bodies, inSpace: active, physical, reducedMotion: reduced });
        magnetopause.update(f);
        storm.update(f);
        field.update(window.mg.snapshot, Date.now() / 1000, performance.now() / 1000, reduced, true);
        aurora.update(Date.now() / 1000, 1, reduced, layers, bodies.sun.position);
        renderer.render(scene, camera);
      },
      data(snapshot) {
        window.mg.snapshot = snapshot;
        window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: snapshot }));
        window.mg.aurora.updateData(snapshot, Date.now() / 1000);
      },
      shell() {
        const s = scene.getObjectByName('storm-shell');
        return { visible: s.visible, colour: s.material.uniforms.uColor.value.getHex() };
      },
    };
    window.dispatchEvent(new CustomEvent('cv-space-layers', { detail: { wind: true, field: true, north: true, south: true, cme: true, magnetopause: true } }));
  });
  return h;
}

const send = (h, snap) => h.page.evaluate((s) => window.mg.data(s), snap);
const frame = (h, options) => h.page.evaluate((o) => window.mg.frame(o), options);
const look = (h) =>
  h.page.evaluate(() => ({
    magnetopause: window.mg.magnetopause.mesh.visible,
    response: window.mg.magnetopause.state.response.valid,
    shell: window.mg.shell(),
    badge: document.getElementById('storm-effect-status').hidden ? null : document.getElementById('storm-effect-status').textContent,
  }));

test('a valid response shows the magnetopause and the storm shell; an invalid one hides both', async () => {
  const h = await open();
  const responses = [];
  await h.page.exposeFunction('__response', (r) => responses.push(r));
  await h.page.evaluate(() => window.addEventListener('cv-magnetosphere-response', (e) => window.__response(e.detail)));
  await send(h, snapshot({ g: 3 }));
  await frame(h);
  let seen = await look(h);
  assert.equal(seen.magnetopause, true);
  assert.equal(seen.shell.visible, true);
  assert.equal(seen.badge, 'G3 · Strong · NOAA observed · ILLUSTRATIVE storm effect');
  await send(h, snapshot({ g: 3, bzAge: 900 }));
  await frame(h);
  seen = await look(h);
  assert.equal(seen.response, false);
  assert.equal(seen.magnetopause, false);
  assert.equal(seen.shell.visible, false);
  assert.equal(seen.badge, 'G3 · Strong · NOAA observed · ILLUSTRATIVE storm effect · wind / Bz unavailable');
  await h.page.waitForFunction(() => true);
  assert.ok(responses.some((r) => r.valid === true && r.classification === 'MODELLED'));
  assert.equal(responses.at(-1).reason, 'Fresh, coherent wind and GSM Bz measurements are required.');
  // The layer off hides the boundary but not the storm shell.
  await send(h, snapshot({ g: 3 }));
  await h.page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-space-layers', { detail: { magnetopause: false } })));
  await frame(h);
  seen = await look(h);
  assert.equal(seen.magnetopause, false);
  assert.equal(seen.shell.visible, true);
  assert.deepEqual(h.errors, []);
  assert.deepEqual(await h.csp(), []);
  await h.close();
});

test('G0 shows no shell and no badge; G5 is tinted 0x8c197b; the box unticked hides it', async () => {
  const h = await open();
  await send(h, snapshot({ g: 0 }));
  await frame(h);
  let seen = await look(h);
  assert.equal(seen.shell.visible, false);
  assert.equal(seen.badge, null);
  await send(h, snapshot({ g: 5 }));
  await frame(h);
  seen = await look(h);
  assert.equal(seen.shell.visible, true);
  assert.equal(seen.shell.colour, 0x8c197b);
  assert.equal(seen.badge, 'G5 · Extreme · NOAA observed · ILLUSTRATIVE storm effect');
  await frame(h, { active: false });
  assert.equal((await look(h)).shell.visible, false, 'only while the space view is active');
  await h.page.uncheck('#storm-effects');
  await frame(h);
  seen = await look(h);
  assert.equal(seen.shell.visible, false);
  assert.equal(seen.badge, null);
  // The controls sit in the observatory box with their note.
  assert.equal(await h.page.$eval('#storm-controls', (e) => e.parentElement.id), 'space-observatory');
  assert.equal(await h.page.$eval('#storm-auto-view', (e) => e.checked), true);
  assert.equal(await h.page.$eval('#storm-sound', (e) => e.checked), false);
  assert.deepEqual(h.errors, []);
  await h.close();
});

// An AudioContext that records the tones it is asked for.
const AUDIO_STUB = () => {
  window.__tones = [];
  window.AudioContext = class {
    constructor() {
      this.state = 'running';
      this.currentTime = 0;
      this.destination = {};
    }
    resume() {
      return Promise.resolve();
    }
    createOscillator() {
      const osc = { type: '', frequency: { value: 0 }, connect: (n) => n, start: () => window.__tones.push(osc.frequency.value), stop() {} };
      return osc;
    }
    createGain() {
      const ramp = () => {};
      return { gain: { setValueAtTime: ramp, linearRampToValueAtTime: ramp, exponentialRampToValueAtTime: ramp }, connect: (n) => n, disconnect() {} };
    }
  };
};

test('a live change of G chimes three tones, at most once in 45 s', async () => {
  const h = await open();
  // The audio output is made on the tick, so the stub may come after the page loaded.
  await h.page.evaluate(AUDIO_STUB);
  await h.page.check('#storm-sound');
  await send(h, snapshot({ g: 1 }));
  await frame(h);
  const at = (g, dt) => {
    const s = snapshot({ g });
    s.feeds.scales = { data: { t: NOW - 120 + dt, g }, checked: NOW };
    return s;
  };
  await send(h, at(2, 10));
  await send(h, at(3, 20));
  await send(h, at(1, 30));
  assert.deepEqual(await h.page.evaluate(() => window.__tones), [244, 305, 366], 'G2: 244 Hz × 1, 1.25, 1.5, once');
  assert.equal(await h.page.$eval('#storm-sound', (e) => e.checked), true);
  await h.close();
});

test('no chime for replayed data, an unchanged level or an inactive view', async () => {
  const h = await open();
  await h.page.evaluate(AUDIO_STUB);
  await h.page.check('#storm-sound');
  await send(h, snapshot({ g: 1 }));
  await frame(h, { active: false });
  await send(h, { ...snapshot({ g: 2 }), feeds: { ...snapshot({ g: 2 }).feeds, scales: { data: { t: NOW - 60, g: 2 }, checked: NOW } } });
  await frame(h);
  await send(h, { ...snapshot({ g: 3, live: false }), feeds: { ...snapshot({ g: 3 }).feeds, scales: { data: { t: NOW - 30, g: 3 }, checked: NOW } } });
  await send(h, { ...snapshot({ g: 3 }), feeds: { ...snapshot({ g: 3 }).feeds, scales: { data: { t: NOW - 10, g: 3 }, checked: NOW } } });
  assert.deepEqual(await h.page.evaluate(() => window.__tones), []);
  await h.close();
});

test('an audio device that cannot start unticks the sound box', async () => {
  const h = await open();
  await h.page.evaluate(() => {
    window.AudioContext = class {
      constructor() {
        throw new Error('no audio device');
      }
    };
  });
  await h.page.check('#storm-sound').catch(() => {});
  assert.equal(await h.page.$eval('#storm-sound', (e) => e.checked), false);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('geometries and textures stay the same over ten polls of unchanged data', async () => {
  const h = await open();
  const data = snapshot({ g: 4, aurora: ovalGrid() });
  await send(h, data);
  await frame(h);
  await frame(h);
  const counts = () =>
    h.page.evaluate(() => {
      const { renderer, magnetopause, scene } = window.mg;
      return {
        geometries: renderer.info.memory.geometries,
        textures: renderer.info.memory.textures,
        boundary: magnetopause.mesh.geometry.attributes.position.version,
        shell: scene.getObjectByName('storm-shell').geometry.attributes.position.version,
        curtains: window.mg.aurora.count,
      };
    });
  const before = await counts();
  assert.ok(before.curtains > 1000, `${before.curtains} curtains`);
  for (let i = 0; i < 10; i += 1) {
    await send(h, JSON.parse(JSON.stringify(data)));
    await frame(h);
  }
  assert.deepEqual(await counts(), before);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the aurora: curtains from the OVATION grid, its status line, hemispheres and a session clear', async () => {
  const h = await open();
  await send(h, snapshot({ g: 2, aurora: ovalGrid() }));
  await h.page.evaluate(() => {
    const { camera, earth } = window.mg;
    camera.position.set(earth.position.x + 0.9, 1.9, 1.5);
    camera.lookAt(earth.position.x, 0.85, 0);
    window.mg.field.mesh.visible = false;
  });
  await h.page.uncheck('#storm-effects');
  await frame(h);
  const status = await h.page.$eval('#aurora-source-status', (e) => ({ text: e.textContent, host: e.parentElement.id }));
  assert.equal(status.host, 'solar-panel');
  assert.match(status.text, /^OVATION · Current forecast · Input .+ UTC · Forecast .+ UTC · Retrieved .+ UTC\. Heights 90–320 km, colours and folds are illustrative; no measured curtain geometry\.$/);
  assert.equal(await h.page.evaluate(() => window.mg.aurora.mesh.visible), true);
  // One quad per curtain in a single draw, each corner carrying its curtain's cell.
  const drawn = await h.page.evaluate(() => {
    const { count, mesh } = window.mg.aurora;
    const cells = mesh.geometry.attributes.cell.array;
    let same = true;
    for (let i = 0; i < count && same; i += 1)
      for (let k = 1; k < 4; k += 1) same &&= cells[i * 8 + k * 2] === cells[i * 8] && cells[i * 8 + k * 2 + 1] === cells[i * 8 + 1];
    return { count, range: mesh.geometry.drawRange.count, instanced: mesh.geometry.isInstancedBufferGeometry === true, same, first: [cells[0], cells[1]], last: [cells[count * 8 - 2], cells[count * 8 - 1]] };
  });
  assert.ok(drawn.count > 1000, `curtains: ${drawn.count}`);
  assert.equal(drawn.range, drawn.count * 6);
  assert.equal(drawn.instanced, false);
  assert.equal(drawn.same, true);
  // Cells run south to north on even latitudes.
  assert.ok(drawn.first[1] < 0 && drawn.last[1] > 0 && drawn.first[1] % 2 === 0, JSON.stringify(drawn));
  await h.page.screenshot({ path: path.join(SHOTS, 'space-aurora.png') });
  await frame(h, { layers: { north: false, south: false } });
  assert.equal(await h.page.evaluate(() => window.mg.aurora.mesh.visible), false);
  // A forecast 7,201 s past its input is not drawn.
  const late = { ...ovalGrid(), forecast: NOW - 900 + 7201 };
  await send(h, snapshot({ aurora: late }));
  await frame(h);
  assert.equal(await h.page.evaluate(() => window.mg.aurora.mesh.visible), false);
  assert.equal(await h.page.$eval('#aurora-source-status', (e) => e.textContent), 'OVATION unavailable for this time. No aurora reconstructed.');
  await h.page.evaluate(() => window.dispatchEvent(new Event('cv-pulse-session-cleared')));
  assert.equal(await h.page.$eval('#aurora-source-status', (e) => e.textContent), 'Aurora forecast unavailable.');
  assert.equal(await h.page.evaluate(() => window.mg.aurora.count), 0);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the magnetosphere with field lines and a G4 storm shell', async () => {
  const h = await open();
  await send(h, snapshot({ g: 4, aurora: ovalGrid() }));
  await h.page.evaluate(() => {
    const { camera, earth } = window.mg;
    camera.position.set(earth.position.x + 4, 6, 16);
    camera.lookAt(earth.position.x - 1, 0, 0);
  });
  await frame(h);
  const compression = await h.page.evaluate(() => window.mg.field.compression);
  assert.ok(compression >= 0.75 && compression < 1, `compressed to ${compression}`);
  await h.page.screenshot({ path: path.join(SHOTS, 'space-magnetosphere.png') });
  await h.page.evaluate(() => window.mg.field.clear());
  assert.equal(await h.page.evaluate(() => window.mg.field.compression), 1);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('on the Pulse page the storm controls join the box settings and the aurora line the dashboard', async () => {
  // The dashboard broadcasts what solar_state answers; the G level is switched below.
  let g = 2;
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { ...unlockedCommands(), solar_state: () => snapshot({ g }) },
  });
  await h.page.waitForFunction(() => document.getElementById('storm-controls') && !document.body.classList.contains('pulse-locked'), null, { timeout: 30000 });
  assert.equal(await h.page.$eval('#storm-controls', (e) => e.parentElement.id), 'space-settings');
  assert.deepEqual(await h.page.$$eval('#storm-controls input', (l) => l.map((e) => [e.id, e.checked])), [['storm-effects', true], ['storm-sound', false], ['storm-auto-view', true]]);
  assert.equal(await h.page.$eval('#storm-effect-status', (e) => e.hidden), true);
  // In the space view, a G4 snapshot with the magnetopause layer on.
  await h.page.mouse.move(780, 400);
  for (let i = 0; i < 12; i += 1) await h.page.mouse.wheel(0, 600);
  await h.page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1, null, { timeout: 20000 });
  await h.page.evaluate(() => {
    document.getElementById('space-observatory-panel').open = true;
  });
  await h.page.check('#space-layer-magnetopause');
  g = 4;
  await h.page.evaluate((s) => {
    window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s }));
    window.dispatchEvent(new CustomEvent('cv-space-preset', { detail: 'magnetopause' }));
  }, snapshot({ g: 4 }));
  // The dashboard's G2 snapshot may still be shown for a frame.
  await h.page.waitForFunction(() => !document.getElementById('storm-effect-status').hidden && document.getElementById('storm-effect-status').textContent.startsWith('G4'), null, { timeout: 20000 });
  assert.equal(await h.page.$eval('#storm-effect-status', (e) => e.textContent), 'G4 · Severe · NOAA observed · ILLUSTRATIVE storm effect');
  await h.page.waitForTimeout(2500);
  await h.page.screenshot({ path: path.join(SHOTS, 'space-storm.png') });
  // The scene hosts the curtains on the Earth.
  await h.page.evaluate((s) => {
    window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s }));
    window.dispatchEvent(new CustomEvent('cv-space-preset', { detail: 'north' }));
  }, snapshot({ g: 0, aurora: ovalGrid() }));
  await h.page.waitForFunction(() => document.getElementById('aurora-source-status')?.textContent.startsWith('OVATION · Current forecast'), null, { timeout: 20000 });
  await h.page.waitForTimeout(3000);
  await h.page.screenshot({ path: path.join(SHOTS, 'space-aurora-pulse.png') });
  assert.deepEqual(h.errors, []);
  assert.deepEqual(await h.csp(), []);
  assert.deepEqual(h.foreign, []);
  await h.close();
});
