// The Pulse page's access gate in chromium, with a stub bridge.
import test from 'node:test';
import assert from 'node:assert/strict';
import { countIntervals, setInView } from '../testing/page_harness.mjs';
import { launch, openPage, settle } from '../testing/pulse_harness.mjs';

const SUBJECT_A = 'a'.repeat(64);
const SUBJECT_B = 'b'.repeat(64);
const STATE = { enabled: false, availableRecipients: null, preferences: null, community: null, status: '', events: [], internetReady: false, mining: false, memories: [] };

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

const gateView = (page) =>
  page.evaluate(() => ({
    locked: document.body.classList.contains('pulse-locked'),
    gateHidden: document.getElementById('pulse-access-gate').hidden,
    message: document.getElementById('pulse-access-message').textContent,
  }));
const unlocked = (page) => page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));

test('without the bridge the gate stays locked and says where to open the page', async () => {
  const h = await openPage(browser, '/pulse/index.html', { bridge: false });
  await h.page.waitForFunction(() => document.getElementById('pulse-access-message').textContent.startsWith('Error'));
  assert.deepEqual(await gateView(h.page), { locked: true, gateHidden: false, message: 'Error: Open CV Pulse in Corvane Desktop and sign in.' });
  await h.close();
});

test('refusals and unauthorised replies keep the page locked with their text', async () => {
  const cases = [
    [() => ({ reject: 'Sign in with your Passkey first' }), 'Sign in with your Passkey first'],
    [() => ({ authorized: false, subject: SUBJECT_A }), 'Error: Sign in to open CV Pulse.'],
    [() => ({ authorized: true, subject: '' }), 'Error: Sign in to open CV Pulse.'],
    [() => ({ authorized: 'true', subject: SUBJECT_A }), 'Error: Sign in to open CV Pulse.'],
    [() => null, 'Error: Sign in to open CV Pulse.'],
  ];
  for (const [reply, message] of cases) {
    const h = await openPage(browser, '/pulse/index.html', { commands: { pulse_access: reply } });
    await h.page.waitForFunction((m) => document.getElementById('pulse-access-message').textContent === m, message);
    assert.equal((await gateView(h.page)).locked, true, message);
    await h.close();
  }
});

test('an inherited "authorized" does not open the page', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    init: {},
    commands: { pulse_access: () => ({ subject: SUBJECT_A }) },
  });
  await h.page.evaluate(() => {
    Object.prototype.authorized = true;
  });
  await h.page.click('#pulse-retry');
  await h.page.waitForFunction(() => document.getElementById('pulse-access-message').textContent === 'Error: Sign in to open CV Pulse.');
  assert.equal((await gateView(h.page)).locked, true);
  await h.close();
});

test('a hidden Pulse section runs no check until it becomes visible', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    init: { cvPulseVisible: false },
    commands: { pulse_access: () => ({ authorized: true, subject: SUBJECT_A }), pulse_state: () => STATE },
  });
  await settle(h.page, 300);
  assert.equal(h.named('pulse_access').length, 0);
  await h.page.evaluate(() => {
    window.cvPulseVisible = true;
    window.dispatchEvent(new CustomEvent('cv-pulse-visible', { detail: true }));
  });
  await unlocked(h.page);
  assert.equal(h.named('pulse_access').length, 1);
  await h.close();
});

test('a locked gate out of view keeps no timer and checks at once when it comes back', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    clock: {},
    prepare: countIntervals,
    commands: { pulse_access: () => ({ reject: 'Sign in with your Passkey first' }) },
  });
  await h.page.waitForFunction(() => document.getElementById('pulse-access-message').textContent === 'Sign in with your Passkey first');
  await h.page.waitForFunction(() => window.__intervals.size === 1);
  await setInView(h.page, false);
  assert.equal(await h.page.evaluate(() => window.__intervals.size), 0, 'no timer while out of view');
  await h.page.clock.runFor(60000);
  await settle(h.page);
  assert.equal(h.named('pulse_access').length, 1);
  await setInView(h.page, true);
  await h.page.waitForFunction(() => window.__intervals.size === 1);
  assert.equal(h.named('pulse_access').length, 2);
  await h.page.clock.runFor(15000);
  await h.page.waitForFunction(() => true);
  for (let i = 0; i < 20 && h.named('pulse_access').length < 3; i += 1) await settle(h.page);
  assert.equal(h.named('pulse_access').length, 3);
  await h.close();
});

test('a result that arrives after a lock is dropped', async () => {
  let release;
  const h = await openPage(browser, '/pulse/index.html', {
    commands: {
      pulse_access: () => new Promise((resolve) => (release = () => resolve({ authorized: true, subject: SUBJECT_A }))),
    },
  });
  await h.page.waitForFunction(() => true);
  while (!release) await settle(h.page, 20);
  await h.page.evaluate(() => window.dispatchEvent(new Event('cv-pulse-session-cleared')));
  release();
  await settle(h.page, 300);
  assert.deepEqual(await gateView(h.page), { locked: true, gateHidden: false, message: 'Your session ended. Sign in to Corvane to continue.' });
  await h.close();
});

test('the same subject imports nothing again; another subject reloads the page', async () => {
  let subject = SUBJECT_A;
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { pulse_access: () => ({ authorized: true, subject }), pulse_state: () => STATE },
  });
  let loads = 0;
  h.page.on('load', () => (loads += 1));
  await unlocked(h.page);
  const scripts = [];
  h.page.on('request', (r) => scripts.push(new URL(r.url()).pathname));
  await h.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await settle(h.page, 300);
  assert.equal(h.named('pulse_access').length, 2);
  assert.equal(loads, 0);
  assert.equal(scripts.filter((p) => p.endsWith('/globe.js') || p.endsWith('/client.js')).length, 0);
  subject = SUBJECT_B;
  await h.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await h.page.waitForEvent('load');
  assert.equal(loads, 1);
  await h.close();
});

test('while unlocked, only a session text locks the page', async () => {
  let reply = { authorized: true, subject: SUBJECT_A };
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { pulse_access: () => reply, pulse_state: () => STATE },
  });
  await unlocked(h.page);
  reply = { reject: 'Session check unavailable' };
  await h.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await settle(h.page, 300);
  assert.equal((await gateView(h.page)).locked, false);
  reply = { reject: 'Sign in with your Passkey first' };
  const visible = h.page.evaluate(() => new Promise((r) => window.addEventListener('cv-pulse-visible', (e) => r(e.detail), { once: true })));
  await h.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  assert.equal(await visible, false);
  assert.deepEqual(await gateView(h.page), { locked: true, gateHidden: false, message: 'Sign in with your Passkey first' });
  reply = { authorized: true, subject: SUBJECT_A };
  await h.page.click('#pulse-retry');
  await unlocked(h.page);
  await h.close();
});

test('an access failure reported by the client locks the page', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { pulse_access: () => ({ authorized: true, subject: SUBJECT_A }), pulse_state: () => ({ reject: 'Session changed' }) },
  });
  await h.page.waitForFunction(() => document.getElementById('pulse-access-message').textContent.startsWith('Session verification'));
  assert.deepEqual(await gateView(h.page), { locked: true, gateHidden: false, message: 'Session verification unavailable. Sign in or check access again.' });
  await h.close();
});

test('"Sign in to Corvane" asks the program and ignores its failure', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { pulse_access: () => ({ reject: 'Sign in with your Passkey first' }), pulse_login: () => ({ reject: 'Window unavailable' }) },
  });
  await h.page.waitForFunction(() => document.getElementById('pulse-access-message').textContent.startsWith('Sign in'));
  await h.page.click('#pulse-sign-in');
  await settle(h.page, 200);
  assert.equal(h.named('pulse_login').length, 1);
  assert.equal((await gateView(h.page)).message, 'Sign in with your Passkey first');
  assert.deepEqual(h.errors, []);
  await h.close();
});
