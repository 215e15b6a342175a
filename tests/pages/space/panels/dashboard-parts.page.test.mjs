// The dashboard's parts alone on a bare page: the timeline owns its elements
// and turns its controls into the actions it is given; the whole dashboard's
// dispose() leaves no listener, observer or timer and no panel.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from '../../testing/pulse_harness.mjs';
import { SNAPSHOT } from '../../testing/solar_state.mjs';
import { watchLeftovers } from '../../testing/leftovers.mjs';

const STAGE = new Map([['/space/stage.html', { body: '<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>' }]]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('the timeline: its controls call its actions, draw() alone writes the notice, the storms sit before it', async () => {
  const h = await openPage(browser, '/space/stage.html', { overrides: STAGE });
  const { page } = h;
  const seen = await page.evaluate(async () => {
    const { createTimeline } = await import('/space/panels/dashboard-timeline.js');
    const calls = [];
    const at = Date.UTC(2024, 4, 10, 12, 0) / 1000;
    const timeline = createTimeline(
      (clock) => {
        clock.append(Object.assign(document.createElement('select'), { id: 'storms' }));
        return { range: () => null };
      },
      {
        goLive: () => calls.push(['goLive']),
        togglePlay: () => calls.push(['togglePlay']),
        seek: (t) => calls.push(['seek', t]),
        setRate: (r) => calls.push(['setRate', r]),
        show: (t) => calls.push(['show', t]),
        selectedTime: () => at,
        simulationChanged: () => calls.push(['simulationChanged']),
      },
    );
    document.body.append(timeline.element);
    const $ = (id) => document.getElementById(id);
    const out = { order: [...document.querySelector('.solar-clock').children].map((e) => e.id || e.className) };
    $('solar-live').click();
    $('solar-play').click();
    $('space-pause').click();
    const rate = $('space-rate');
    rate.value = '3600';
    rate.dispatchEvent(new Event('change'));
    const date = $('space-date');
    date.value = '';
    date.dispatchEvent(new Event('change'));
    out.invalid = { message: date.validationMessage, value: date.value };
    date.value = '2024-05-11T00:30';
    date.dispatchEvent(new Event('change'));
    out.validAfter = date.validationMessage;
    $('solar-cme-simulation').click();
    out.simulation = timeline.simulation();
    const notice = $('cme-catalog-status');
    out.hiddenAtFirst = notice.hidden;
    const view = { now: at, time: at, live: true, chosen: at, range: null, warning: 'w', historyNote: 'h' };
    timeline.draw({ ...view, catalog: 'CME catalog unavailable.' });
    out.shown = { hidden: notice.hidden, text: notice.textContent, time: $('solar-time').textContent, live: $('solar-live').classList.contains('on') };
    timeline.draw({ ...view, catalog: null, live: false });
    out.cleared = { hidden: notice.hidden, time: $('solar-time').textContent, live: $('solar-live').classList.contains('on') };
    timeline.setPlaying(true);
    out.playing = [$('solar-play').textContent, $('solar-play').getAttribute('aria-pressed')];
    out.calls = calls;
    return out;
  });
  assert.deepEqual(seen.order, ['space-clock', 'storms', 'cme-catalog-status'], 'the storm choice stands before the notice');
  assert.deepEqual(seen.calls, [
    ['goLive'],
    ['togglePlay'],
    ['show', Date.UTC(2024, 4, 10, 12, 0) / 1000],
    ['setRate', 3600],
    ['show', Date.UTC(2024, 4, 11, 0, 30) / 1000],
    ['simulationChanged'],
  ]);
  assert.equal(seen.invalid.message, 'Choose a UTC time from 1700-01-01 00:00 to 2200-12-31 23:59.');
  assert.equal(seen.invalid.value, '2024-05-10T12:00', 'an unreadable time goes back to the shown one');
  assert.equal(seen.validAfter, '');
  assert.equal(seen.simulation, false);
  assert.equal(seen.hiddenAtFirst, true);
  assert.deepEqual(seen.shown, { hidden: false, text: 'CME catalog unavailable.', time: 'LIVE · 2024-05-10 12:00 UTC', live: true });
  assert.deepEqual(seen.cleared, { hidden: true, time: 'HISTORY · 2024-05-10 12:00 UTC', live: false });
  assert.deepEqual(seen.playing, ['Pause', 'true']);
  await h.close();
});

test('the dashboard disposed: no listener, observer or timer left, no panel, no further poll', async () => {
  const h = await openPage(browser, '/space/stage.html', { overrides: STAGE, commands: { solar_state: () => SNAPSHOT }, prepare: watchLeftovers });
  const { page } = h;
  const seen = await page.evaluate(async () => {
    const { installDashboard } = await import('/space/panels/dashboard.js');
    window.__leftovers.start();
    const dashboard = installDashboard(document.body);
    const installed = window.__leftovers.report();
    window.dispatchEvent(new CustomEvent('cv-solar-view', { detail: 1 }));
    await new Promise((r) => setTimeout(r, 100));
    dashboard.dispose();
    return { installed: installed.listeners, left: window.__leftovers.report(), panel: document.getElementById('solar-panel') !== null, mode: document.body.classList.contains('solar-mode') };
  });
  assert.ok(seen.installed.includes('window cv-solar-view') && seen.installed.includes('document visibilitychange'), seen.installed.join(', '));
  assert.deepEqual(seen.left, { listeners: [], observers: 0, timers: [] }, 'everything it set is gone');
  assert.equal(seen.panel, false);
  assert.equal(seen.mode, false);
  const polls = h.named('solar_state').length;
  assert.ok(polls >= 1, 'the shown view polled');
  assert.deepEqual(h.named('solar_state').at(-1), { active: false }, 'leaving says so');
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-solar-view', { detail: 1 })));
  await page.waitForTimeout(200);
  assert.equal(h.named('solar_state').length, polls, 'a disposed dashboard polls no more');
  await h.close();
});
