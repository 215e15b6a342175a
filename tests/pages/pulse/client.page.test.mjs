// The Pulse client and community card in chromium, with a stub bridge.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, settle, unlockedCommands } from '../testing/pulse_harness.mjs';

const PREFS = { enabled: true, receive: true, mood: null, mood_until: 0, country: 'DE', auto_country: true, pulse_notifications: true, share_presence: true, share_mood: true, participate_event: true };
const state = (over = {}) => ({ enabled: true, availableRecipients: 2, preferences: PREFS, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [], ...over });

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

// A page whose pulse_state replies come from `replies` (one per poll, the last repeated).
async function open(replies, commands = {}, options = {}) {
  const queue = [...replies];
  const h = await openPage(browser, '/pulse/index.html', {
    ...options,
    commands: {
      pulse_access: unlockedCommands().pulse_access,
      pulse_state: () => (queue.length > 1 ? queue.shift() : queue[0]),
      pulse_enable: () => null,
      pulse_action: () => null,
      ...commands,
    },
  });
  await h.page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  // The first poll shows the stub's status in the header.
  await h.page.waitForFunction(() => document.getElementById('connection').textContent === 'Online', null, { timeout: 3000 }).catch(() => {});
  return h;
}
// Runs `fn` in the page and then polls at once, so listeners are in place first.
async function pollAfter(page, fn, arg) {
  const result = page.evaluate(fn, arg);
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-pulse-visible', { detail: true })));
  return result;
}
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

test('choosing a mood on a fresh page enables Pulse and sends it for a day', async () => {
  const h = await open([state({ enabled: false, preferences: null, availableRecipients: null })]);
  await settle(h.page, 200);
  const before = Math.floor(Date.now() / 1000);
  await h.page.selectOption('#mood', 'good');
  await h.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Pulse is online'));
  const sent = h.named('pulse_enable');
  assert.equal(sent.length, 1);
  const prefs = sent[0].preferences;
  assert.equal(prefs.enabled, true);
  assert.equal(prefs.receive, true);
  assert.equal(prefs.mood, 'good');
  assert.equal(prefs.country, null);
  assert.ok(prefs.mood_until >= before + 86400 && prefs.mood_until <= Math.floor(Date.now() / 1000) + 86400, String(prefs.mood_until));
  assert.deepEqual(Object.keys(prefs).sort(), ['auto_country', 'country', 'enabled', 'mood', 'mood_until', 'participate_event', 'pulse_notifications', 'receive', 'share_mood', 'share_presence']);
  await h.close();
});

test('stored preferences are copied into the controls once', async () => {
  const h = await open([state({ preferences: { ...PREFS, mood: 'great', share_mood: false, receive: false } })]);
  await h.page.waitForFunction(() => document.getElementById('mood').value === 'great');
  assert.equal(await h.page.$eval('#share-mood', (e) => e.checked), false);
  assert.equal(await h.page.$eval('#receive', (e) => e.checked), false);
  assert.equal(await h.page.$eval('#send', (e) => e.disabled), false);
  await h.close();
});

test('with no available recipient the send button stays disabled', async () => {
  const h = await open([state({ availableRecipients: 0, preferences: { ...PREFS, mood: 'good' } })]);
  await h.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('No available recipient'));
  assert.equal(await h.page.$eval('#send', (e) => e.disabled), true);
  assert.equal(await h.page.$eval('#send', (e) => e.title), 'No available recipient yet. Keep Pulse open to receive.');
  assert.equal(await text(h.page, '#status'), 'No available recipient yet. Your light is here — keep Pulse open.');
  await h.close();
});

test('two received events leave the second in the card, as text', async () => {
  const first = { type: 'received', id: '1'.repeat(32), subject: 'b'.repeat(64), mood: 'good', country: 'FR' };
  const second = { type: 'received', id: '2'.repeat(32), subject: 'c'.repeat(64), mood: 'new_year', country: '<img src=x onerror="window.__owned=1">' };
  const h = await open([state({ events: [first, second] }), state()]);
  await h.page.waitForSelector('section.received:not([hidden])');
  assert.equal(await text(h.page, 'section.received h2'), 'Someone sent you a bright beginning.');
  assert.equal(await text(h.page, 'section.received p'), 'new year · <img src=x onerror="window.__owned=1">');
  assert.equal(await h.page.$$eval('section.received img', (l) => l.length), 0);
  assert.equal(await h.page.evaluate(() => window.__owned), undefined);
  const labels = await h.page.$$eval('section.received .reactions button', (l) => l.map((b) => b.textContent));
  assert.deepEqual(labels, ['Thank you', 'You’re not alone', 'Have a beautiful day', 'Send warmth back ♡', '🤗', '😊']);
  await h.page.click('section.received button[data-reaction="hug"]');
  await h.page.waitForSelector('section.received', { state: 'hidden' });
  assert.deepEqual(h.named('pulse_action').at(-1), { action: 'react', pulse: second.id, reaction: 'hug' });
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a failed block keeps the card and shows nothing', async () => {
  const event = { type: 'received', id: '1'.repeat(32), subject: 'b'.repeat(64), mood: 'good' };
  const h = await open([state({ events: [event] }), state()], { pulse_action: () => ({ reject: 'Pulse unavailable' }) });
  await h.page.waitForSelector('section.received:not([hidden])');
  const status = await text(h.page, '#status');
  await h.page.click('section.received .received-actions button:nth-child(2)');
  await settle(h.page, 200);
  assert.equal(await h.page.$eval('section.received', (e) => e.hidden), false);
  assert.equal(await text(h.page, '#status'), status);
  assert.deepEqual(h.named('pulse_action').at(-1), { action: 'block', subject: event.subject });
  await h.close();
});

test('event texts in the status line', async () => {
  const rows = [
    [{ type: 'searching' }, 'Looking for one available person…'],
    [{ type: 'selected', country: 'FR', origin: 'DE' }, 'Recipient found. Waiting for confirmation…'],
    [{ type: 'error', code: 'NO_ELIGIBLE_PEER_FOUND' }, 'No eligible person was found. No Pulse was sent.'],
    [{ type: 'error', code: 'DELIVERY_UNCONFIRMED_NO_REROUTE' }, 'Delivery could not be confirmed. The Pulse was not sent to anyone else.'],
    [{ type: 'error', code: 'Relay queue full' }, 'Relay queue full'],
    [{ type: 'reaction', id: '1'.repeat(32), reaction: 'not_alone' }, 'You’re not alone'],
    [{ type: 'reaction', id: '1'.repeat(32), reaction: 'hug' }, 'A hug came back to you.'],
  ];
  const h = await open([state(), state({ events: rows.map(([e]) => e) }), state()]);
  const seen = await pollAfter(
    h.page,
    (n) =>
      new Promise((resolve) => {
        const out = [];
        window.addEventListener('cv-pulse-event', () => {
          out.push(document.getElementById('status').textContent);
          if (out.length === n) resolve(out);
        });
      }),
    rows.length,
  );
  assert.deepEqual(seen, rows.map(([, t]) => t));
  await h.close();
});

test('a reply requested before the session was cleared is ignored', async () => {
  let release;
  let polls = 0;
  const late = state({ events: [{ type: 'received', id: '1'.repeat(32), subject: 'b'.repeat(64), mood: 'good' }] });
  const h = await open([], {
    pulse_state: () => {
      polls += 1;
      if (polls === 1) return new Promise((r) => (release = () => r(late)));
      return state();
    },
  });
  while (!release) await settle(h.page, 20);
  await h.page.evaluate(() => {
    window.__events = 0;
    window.addEventListener('cv-pulse-event', () => (window.__events += 1));
    window.dispatchEvent(new Event('cv-pulse-session-cleared'));
  });
  release();
  await settle(h.page, 300);
  assert.equal(await h.page.$eval('section.received', (e) => e.hidden), true);
  assert.equal(await h.page.evaluate(() => window.__events), 0);
  assert.equal(await h.page.$eval('#send', (e) => e.disabled), true);
  await h.close();
});

const community = (over) => ({ expiresAt: Date.now() + 600000, online: 4, countries: [{ country: 'DE', count: 3 }], ...over });
async function cardFor(value) {
  const h = await open([state({ community: value })]);
  await settle(h.page, 300);
  const view = await h.page.evaluate(() => ({
    heading: document.getElementById('pulse-online').textContent,
    note: document.getElementById('pulse-community-note').textContent,
    moods: document.getElementById('world-moods').textContent,
    lines: [...document.querySelectorAll('#world-moods li')].map((l) => l.textContent),
    moment: document.getElementById('shared-moment').textContent,
  }));
  return { h, view };
}

test('the community card', async () => {
  const rows = [
    [community({ expiresAt: Date.now() - 1000 }), 'Your world awaits.'],
    [community({ online: 0 }), 'You’re the first light here.'],
    [community({ online: 1 }), 'You’re the first light here.'],
    [community({ online: 12 }), '12 people here'],
  ];
  for (const [value, heading] of rows) {
    const { h, view } = await cardFor(value);
    assert.equal(view.heading, heading);
    await h.close();
  }
  const { h, view } = await cardFor(community({ moods: { good: 1, great: 3 }, event: { id: 'e1', name: 'christmas', participants: 5, delivered: 1, countries: [] } }));
  assert.deepEqual(view.lines, ['Good · 25 %', 'Great · 75 %']);
  assert.equal(view.note, 'Live Pulse participants · country sharing is optional.');
  assert.match(view.moment, /^✧ Christmas warmth · 5 joined1 confirmed delivery/);
  assert.match(view.moment, /Leave gathering$/);
  await h.page.click('#gathering-toggle');
  await h.page.waitForFunction(() => document.getElementById('gathering-toggle').textContent === 'Join gathering');
  await h.page.waitForFunction(() => true);
  await settle(h.page, 200);
  assert.equal(h.named('pulse_enable').at(-1).preferences.participate_event, false);
  assert.equal(await h.page.evaluate(() => localStorage.getItem('cv-default-participate-event')), 'false');
  await h.close();
});

test('community counts that are not numbers count as missing', async () => {
  const { h, view } = await cardFor(
    community({ online: undefined, moods: { good: 0, bad: 0 }, countries: [{ country: 'DE', count: 'many' }, { country: 'FR', count: -2 }, { country: 'JP', count: 2 }] }),
  );
  assert.equal(view.heading, 'You’re the first light here.');
  assert.equal(view.moods, 'A community picture appears when enough people choose to share. Small groups stay private.');
  assert.ok(!view.moods.includes('NaN'));
  const odd = await cardFor(community({ online: 'lots', moods: { good: 2, bad: 'x', great: Infinity } }));
  assert.equal(odd.view.heading, 'You’re the first light here.');
  assert.deepEqual(odd.view.lines, ['Good · 100 %']);
  assert.deepEqual([...h.errors, ...odd.h.errors], []);
  await h.close();
  await odd.h.close();
});

test('community counts beyond the whole numbers below 2^53 count as missing', async () => {
  const noPicture = 'A community picture appears when enough people choose to share. Small groups stay private.';
  const rows = [
    // online, moods, heading, mood lines
    [1e308, { good: 1e308, great: 1e308 }, 'You’re the first light here.', []],
    [2 ** 53, { good: 2 ** 53, great: 2.5, bad: 1 }, 'You’re the first light here.', ['Bad · 100 %']],
    [7.5, { good: Number.MAX_VALUE, great: 1, bad: 3 }, 'You’re the first light here.', ['Great · 25 %', 'Bad · 75 %']],
    [2 ** 53 - 1, { good: 2 ** 53 - 1, great: 2 ** 53 - 1 }, '9007199254740991 people here', ['Good · 50 %', 'Great · 50 %']],
  ];
  for (const [online, moods, heading, lines] of rows) {
    const { h, view } = await cardFor(community({ online, moods }));
    assert.equal(view.heading, heading, String(online));
    assert.deepEqual(view.lines, lines, JSON.stringify(moods));
    if (lines.length === 0) assert.equal(view.moods, noPicture);
    assert.deepEqual(h.errors, []);
    await h.close();
  }
});

test('the memory constellation and clearing it', async () => {
  const memories = [
    { id: '1'.repeat(32), at: 1700000000, incoming: true, country: 'FR', mood: 'good', reaction: null },
    { id: '2'.repeat(32), at: 1700000100, incoming: false, country: null, mood: 'christmas', reaction: 'thank_you' },
  ];
  const h = await open([state({ memories })]);
  await h.page.waitForFunction(() => !document.getElementById('clear-history').disabled);
  await h.page.click('#memories-open');
  const stars = await h.page.$$eval('.memory-star', (l) => l.map((s) => s.title.split(' · ')[0]));
  assert.deepEqual(stars, ['Sent', 'Received']);
  await h.page.click('.memory-star >> nth=0');
  const detail = await text(h.page, '.constellation-detail p');
  assert.match(detail, /^Sent · .* · Christmas warmth · Country private · Thank you$/);
  const replay = h.page.evaluate(() => new Promise((r) => window.addEventListener('cv-memory-replay', (e) => r(e.detail.id), { once: true })));
  await h.page.click('text=Replay this memory');
  assert.equal(await replay, '2'.repeat(32));
  assert.equal(await h.page.$eval('#memories', (d) => d.open), false);
  await h.page.click('#memories-open');
  await h.page.click('#clear-history');
  await h.page.waitForFunction(() => document.querySelector('.constellation-intro')?.textContent.startsWith('Your first'));
  assert.deepEqual(h.named('pulse_action').at(-1), { action: 'clear_history' });
  await h.close();
});

test('a poll with the same memories keeps the chosen light and its replay button', { timeout: 60000 }, async () => {
  const memories = [{ id: '4'.repeat(32), at: 1700000000, incoming: true, country: 'FR', mood: 'good', reaction: null }];
  const h = await open([state({ memories })]);
  await h.page.waitForFunction(() => !document.getElementById('clear-history').disabled);
  await h.page.click('#memories-open');
  await h.page.click('.memory-star >> nth=0');
  const polls = h.named('pulse_state').length;
  const replay = await h.page.$('text=Replay this memory');
  while (h.named('pulse_state').length <= polls + 1) await settle(h.page, 250);
  await settle(h.page, 200);
  assert.equal(await replay.evaluate((b) => b.isConnected), true, 'the same button, still in the page');
  assert.match(await text(h.page, '.constellation-detail p'), /^Received · /);
  await h.close();
});

test('no content-security violation and no foreign request on the unlocked page', async () => {
  const h = await open([state({ community: community({ moods: { good: 1 } }), events: [{ type: 'received', id: '1'.repeat(32), subject: 'b'.repeat(64), mood: 'valentine', country: 'JP' }] })]);
  await settle(h.page, 1500);
  assert.deepEqual(await h.csp(), []);
  assert.deepEqual(h.foreign, []);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('a clicked Pulse toast polls at once and opens its memory', { timeout: 60000 }, async () => {
  const id = '3'.repeat(32);
  const memories = [{ id, at: 1700000000, incoming: true, country: 'FR', mood: 'good', reaction: null }];
  const h = await open([state({ memories })]);
  const polls = h.named('pulse_state').length;
  await h.page.evaluate((target) => {
    window.cvNotificationTarget = target;
    window.dispatchEvent(new CustomEvent('cv-notification-target', { detail: target }));
  }, { kind: 'pulse', id, epoch: 1 });
  await settle(h.page, 300);
  assert.ok(h.named('pulse_state').length > polls, 'polled at once');
  assert.equal(await h.page.$eval('#memories', (d) => d.open), false, 'not before 5.5 s');
  await h.page.waitForFunction(() => document.getElementById('memories').open, null, { timeout: 10000 });
  assert.equal(await h.page.$$eval('.memory-star', (l) => l.length), 1);
  await h.close();
});
