// The Pulse page's harness: its files come from ui/, the packages, the build's
// generated assets or the fixtures, served by request interception under a fake
// local origin with the program's policy; any other request is refused and recorded.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { CHROMIUM, contentSecurityPolicy, generatedFile, recordPictureSources } from './page_harness.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const ORIGIN = 'http://localhost';
const SERVICE = 'https://corvane.test';
export const POLICY = contentSecurityPolicy(SERVICE);

const TYPES = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.js', 'text/javascript; charset=utf-8'],
  ['.css', 'text/css; charset=utf-8'],
  ['.json', 'application/json'],
  ['.jpg', 'image/jpeg'],
  ['.png', 'image/png'],
  ['.svg', 'image/svg+xml'],
]);

// Where a page path comes from: ui/, then the packages and the build's
// generated assets, then the test fixtures.
function sourceOf(path, overrides) {
  if (overrides.has(path)) return overrides.get(path);
  const rel = normalize(path).replace(/^\/+/, '');
  if (rel.startsWith('..')) return null;
  const candidates = [join(ROOT, 'ui', rel)];
  const generated = generatedFile(rel);
  if (generated) candidates.push(generated);
  if (rel.startsWith('pulse/assets/')) {
    const name = rel.slice('pulse/assets/'.length);
    if (name === 'earth-day.jpg') candidates.push('/usr/share/xplanet/images/earth.jpg');
    if (name === 'earth-night-city-lights.jpg') candidates.push('/usr/share/xplanet/images/night.jpg');
    candidates.push(join(ROOT, 'tests/pages/fixtures', name));
  }
  const found = candidates.find((c) => existsSync(c));
  return found ? { file: found } : null;
}

export async function launch() {
  return recordPictureSources(await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  }));
}

// Opens `path` with a stub bridge. commands: { name: (args, calls) => value | { reject: text } | Promise }.
// init: values set on window before any page script (e.g. { cvPulseVisible: false }).
// clock: options of Playwright's clock.install, set before the page loads.
// prepare(page), when given, runs before the page loads (its own init scripts).
// scale: the device pixel ratio, as a desktop's scale factor sets it.
// policy: the page's content security policy; null for a page the program
// shows without one (the website's stand-in when the service cannot be reached).
export async function openPage(browser, path, { commands = {}, init = {}, bridge = true, overrides = new Map(), viewport = { width: 1200, height: 800 }, scale = 1, clock = null, prepare = null, policy = POLICY } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: scale });
  const page = await context.newPage();
  const foreign = [];
  const calls = [];
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.route('**/*', async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) {
      foreign.push(url.href);
      return route.abort();
    }
    const source = sourceOf(url.pathname, overrides);
    if (!source) return route.fulfill({ status: 404, body: 'not found' });
    const body = source.body ?? readFileSync(source.file);
    const type = TYPES.get(extname(url.pathname)) ?? 'application/octet-stream';
    const headers = { 'content-type': type, 'cache-control': 'no-store' };
    if (policy) headers['content-security-policy'] = policy;
    return route.fulfill({ status: 200, body, headers });
  });
  await page.exposeFunction('__cvTestInvoke', async (name, args) => {
    calls.push([name, args]);
    const handler = commands[name];
    if (!handler) return { reject: `Unknown command ${name}` };
    try {
      const value = await handler(args, calls);
      if (value && typeof value === 'object' && Object.hasOwn(value, 'reject')) return value;
      return { value: value ?? null };
    } catch (err) {
      return { reject: String(err?.message ?? err) };
    }
  });
  await page.addInitScript(
    ({ init, bridge }) => {
      window.__csp = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__csp.push(`${e.violatedDirective} ${e.blockedURI}`));
      Object.assign(window, init);
      if (bridge) {
        window.cvInvoke = (name, args) =>
          window.__cvTestInvoke(name, args).then((r) => (Object.hasOwn(r, 'reject') ? Promise.reject(r.reject) : r.value));
      }
    },
    { init, bridge },
  );
  if (clock) await page.clock.install(clock);
  if (prepare) await prepare(page);
  await page.goto(`${ORIGIN}${path}`);
  return {
    page,
    context,
    calls,
    foreign,
    errors,
    named: (name) => calls.filter(([n]) => n === name).map(([, a]) => a),
    csp: () => page.evaluate(() => window.__csp),
    close: () => context.close(),
  };
}

export const settle = (page, ms = 50) => page.waitForTimeout(ms);

// The commands that unlock the Pulse page for a signed-in user with Pulse online;
// `state` overrides members of the pulse_state reply.
export function unlockedCommands(state = {}) {
  const preferences = { enabled: true, receive: true, mood: 'good', mood_until: 0, country: 'DE', auto_country: true, pulse_notifications: true, share_presence: true, share_mood: true, participate_event: true };
  const reply = { enabled: true, availableRecipients: 2, preferences, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [], ...state };
  return { pulse_access: () => ({ authorized: true, subject: 'a'.repeat(64) }), pulse_state: () => reply };
}

// Opens the unlocked Pulse page and zooms the Earth out into the space view,
// returning once the view's blend has reached 1. `commands` add to or replace
// the unlocking ones; the wheel turns `at` (a point of the globe in a small viewport).
export async function openSpaceView(browser, { commands = {}, state = {}, at = { x: 780, y: 400 }, ...options } = {}) {
  const h = await openPage(browser, '/pulse/index.html', { ...options, commands: { ...unlockedCommands(state), ...commands } });
  await h.page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  await h.page.mouse.move(at.x, at.y);
  for (let i = 0; i < 12; i += 1) await h.page.mouse.wheel(0, 600);
  await h.page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1, null, { timeout: 30000 });
  return h;
}

// Wheel steps of 100 over the Pulse Earth, as a person scrolls, until the space
// camera takes the view (it says so at once), then `more` steps; `pace` ms
// between steps (0: as fast as the page takes them). burst: every step in one
// task of the page, at the pointer's place, so the steps past the opening land
// before the page has drawn or read its panels once. Returns the steps it took to open.
export async function wheelIntoSpace(page, { more = 1, pace = 0, burst = false, at = null } = {}) {
  if (burst) {
    return page.evaluate(
      ({ more, at }) => {
        const target = at ? document.elementFromPoint(at.x, at.y) : document.querySelector('#space canvas');
        let entered = false;
        window.addEventListener('cv-solar-focus', () => (entered = true), { once: true });
        const step = () => target.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, deltaMode: 0, clientX: at?.x ?? 0, clientY: at?.y ?? 0, bubbles: true, cancelable: true }));
        let steps = 0;
        for (; steps < 40 && !entered; steps += 1) step();
        if (!entered) throw new Error('the wheel did not open the space view');
        for (let i = 0; i < more; i += 1) step();
        return steps;
      },
      { more, at },
    );
  }
  await page.evaluate(() => window.addEventListener('cv-solar-focus', () => (window.__entered = true), { once: true }));
  let steps = 0;
  for (; steps < 40 && !(await page.evaluate(() => window.__entered === true)); steps += 1) {
    await page.mouse.wheel(0, 100);
    if (pace) await page.waitForTimeout(pace);
  }
  if (!(await page.evaluate(() => window.__entered === true))) throw new Error('the wheel did not open the space view');
  for (let i = 0; i < more; i += 1) {
    await page.mouse.wheel(0, 100);
    if (pace) await page.waitForTimeout(pace);
  }
  return steps;
}

// Waits until the space camera stands at its goal and the bodies' circles the
// page notes have not moved for longer than two of the free area's half-second
// reads (a panel that changed moves the view only at the next read); returns
// those circles.
export async function spaceSettled(page, { timeout = 60000 } = {}) {
  const handle = await page.waitForFunction(
    () => {
      const host = document.getElementById('space');
      const camera = JSON.parse(host.dataset.camera ?? '{}');
      const bodies = host.dataset.bodies ?? '';
      const seen = (window.__spaceSettle ??= { bodies: null, since: 0 });
      if (!camera.settled || bodies !== seen.bodies) {
        seen.bodies = camera.settled ? bodies : null;
        seen.since = performance.now();
        return false;
      }
      return performance.now() - seen.since >= 1100 ? bodies : false;
    },
    null,
    { timeout, polling: 100 },
  );
  const bodies = JSON.parse(await handle.jsonValue());
  await page.evaluate(() => delete window.__spaceSettle);
  return bodies;
}

// The mean [r, g, b] of a screenshot of `clip`, decoded by the page, with its size.
export async function screenshotMean(page, clip) {
  const png = await page.screenshot({ clip });
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const copy = document.createElement('canvas');
    copy.width = image.width;
    copy.height = image.height;
    const g = copy.getContext('2d');
    g.drawImage(image, 0, 0);
    const { data: pixels, width, height } = g.getImageData(0, 0, copy.width, copy.height);
    const mean = [0, 0, 0];
    for (let i = 0; i < pixels.length; i += 4) for (let c = 0; c < 3; c += 1) mean[c] += pixels[i + c];
    return { mean: mean.map((m) => m / (width * height)), width, height };
  }, png.toString('base64'));
}
