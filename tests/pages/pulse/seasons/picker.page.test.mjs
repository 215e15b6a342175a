// The seasonal picker in chromium: its cards at rest.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, unlockedCommands } from '../../testing/pulse_harness.mjs';

const PREFS = { enabled: true, receive: true, mood: null, mood_until: 0, country: 'DE', auto_country: true, pulse_notifications: true, share_presence: true, share_mood: true, participate_event: true };
const STATE = { enabled: true, availableRecipients: 2, preferences: PREFS, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [] };

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('a seasonal card at rest runs no endless animation', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    // Christmas is offered from 1 to 26 December.
    clock: { time: Date.UTC(2026, 11, 20, 12) },
    commands: { pulse_access: unlockedCommands().pulse_access, pulse_state: () => STATE, pulse_enable: () => null, pulse_action: () => null },
  });
  await h.page.waitForSelector('.seasonal-card');
  const endless = await h.page.evaluate(() => document.getAnimations()
    .filter((a) => a.effect?.getComputedTiming().iterations === Infinity
      && a.effect.target?.closest?.('#seasonal-cards, .seasonal-picker'))
    .map((a) => `${a.animationName ?? a.id} on ${a.effect.target.className}${a.effect.pseudoElement ?? ''}`));
  assert.deepEqual(endless, []);
  await h.close();
});
