// The Pulse column in narrow windows scrolls, and an overlay scrollbar shows
// nothing until used: a band with "▾ more · scroll" says what is cut, and
// scrolled to its end the column shows its last buttons whole with the cue above.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage, settle, unlockedCommands } from '../testing/pulse_harness.mjs';

// The smallest window (420 x 600 less its menu bar), the widest that scrolls the column, and one that does not.
const ROWS = [
  { viewport: { width: 420, height: 574 }, cut: true },
  { viewport: { width: 760, height: 614 }, cut: true },
  { viewport: { width: 1200, height: 774 }, cut: false },
];

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

// The column's cue classes, the text of its bands and what of the last buttons shows.
const seen = (page) =>
  page.evaluate(() => {
    const column = document.querySelector('.pulse-main');
    const port = column.getBoundingClientRect();
    const band = (which) => {
      const style = getComputedStyle(column, which);
      return style.content === 'none' || style.content === 'normal' ? null : { text: style.content, height: Number.parseFloat(style.height) };
    };
    const below = band('::after');
    const top = port.top + column.clientTop;
    const bottom = top + column.clientHeight - (below ? below.height : 0);
    const buttons = ['settings-open', 'memories-open'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { id, whole: r.top >= top - 0.5 && r.bottom <= bottom + 0.5 };
    });
    return {
      above: column.classList.contains('space-more-above'),
      below: column.classList.contains('space-more-below'),
      bands: { above: band('::before')?.text ?? null, below: below?.text ?? null },
      buttons,
    };
  });

for (const { viewport, cut } of ROWS) {
  test(`at ${viewport.width} x ${viewport.height} the column ${cut ? 'says what it cuts' : 'shows all without a cue'}`, async () => {
    const h = await openPage(browser, '/pulse/index.html', { commands: unlockedCommands(), viewport });
    const { page } = h;
    await page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
    await settle(page, 1000);
    const start = await seen(page);
    if (!cut) {
      assert.deepEqual([start.above, start.below, start.bands], [false, false, { above: null, below: null }]);
      assert.ok(start.buttons.every((b) => b.whole), JSON.stringify(start.buttons));
    } else {
      assert.deepEqual([start.above, start.below, start.bands.below], [false, true, '"▾ more · scroll"']);
      assert.ok(start.buttons.every((b) => !b.whole), `the last buttons are cut at first: ${JSON.stringify(start.buttons)}`);
      await page.$eval('.pulse-main', (c) => c.scrollTo(0, c.scrollHeight));
      // The cue follows the column's scroll event, which a busy page's frame may bring late.
      await page.waitForFunction(() => document.querySelector('.pulse-main').classList.contains('space-more-above'), null, { timeout: 20000 });
      await settle(page, 300);
      const end = await seen(page);
      assert.deepEqual([end.above, end.below, end.bands.above], [true, false, '"▴ more · scroll"']);
      assert.ok(end.buttons.every((b) => b.whole), `scrolled to its end the column shows them whole: ${JSON.stringify(end.buttons)}`);
    }
    assert.deepEqual(h.errors, []);
    await h.close();
  });
}
