// The HeroMiners panel: the wallet's pool figures, read by hero_stats at
// most every HERO_INTERVAL_MS, one read at a time; an answer for a wallet
// no longer shown is dropped.
import { EMPTY_HERO_FIGURES, HERO_INTERVAL_MS, TEXT, heroFigures } from '../figures.js';

const FIELDS = ['rate', 'shares', 'credit', 'balance', 'immature', 'gap', 'paid', 'history'];

// invoke: the bridge; now(): milliseconds; timeOfDay(): the time as shown;
// setText(id, text): writes an element; paint(part, draw): see deferred-paint.js.
// Returns follow(wallet): the wallet to show (null for none), after every poll.
export function createHeroPanel({ invoke, now, timeOfDay, setText, paint }) {
  // undefined until the first poll, so that it always sets the panel up.
  let shown;
  let nextAt = 0;
  let reading = false;

  function showFigures(figures, status) {
    for (const field of FIELDS) setText(`hero-${field}`, figures[field]);
    setText('hero-status', status);
  }

  function read(wallet) {
    reading = true;
    nextAt = now() + HERO_INTERVAL_MS;
    Promise.resolve()
      .then(() => invoke('hero_stats'))
      .then(
        (stats) => {
          if (shown !== wallet || !stats || stats.wallet !== wallet) return;
          const status = stats.known === true ? `Updated ${timeOfDay()}` : TEXT.heroUnknown;
          paint('hero', () => {
            if (shown === wallet) showFigures(heroFigures(stats), status);
          });
        },
        () => {
          if (shown !== wallet) return;
          paint('hero', () => {
            if (shown === wallet) showFigures(EMPTY_HERO_FIGURES, TEXT.heroFailed);
          });
        },
      )
      .finally(() => {
        reading = false;
      });
  }

  return function follow(wallet) {
    if (wallet !== shown) {
      shown = wallet;
      nextAt = 0;
      showFigures(EMPTY_HERO_FIGURES, wallet ? TEXT.heroLoading : TEXT.heroSignIn);
    }
    if (wallet && !reading && now() >= nextAt) read(wallet);
  };
}
