// Immersive mode: the panels hidden (the body's "solar-immersive" class) and
// full screen where the view allows it. It owns its button and the class.
import { element } from '../../shared/dom.js';

// Appends the hidden button to the body. Returns on(), set(on), offer(shown)
// that shows or hides the button, and dispose() that removes the button and
// the full-screen listener and leaves immersive mode.
export function installImmersive() {
  const button = element('button', { id: 'solar-immersive', type: 'button', class: 'solar-immersive', text: 'Immersive mode' });
  button.hidden = true;
  document.body.append(button);
  const on = () => document.body.classList.contains('solar-immersive');
  function set(wanted) {
    document.body.classList.toggle('solar-immersive', wanted);
    button.textContent = wanted ? 'Exit immersive · Esc' : 'Immersive mode';
    button.setAttribute('aria-pressed', String(wanted));
    try {
      if (wanted && document.fullscreenEnabled && !document.fullscreenElement) document.documentElement.requestFullscreen?.()?.catch?.(() => {});
      if (!wanted && document.fullscreenElement) document.exitFullscreen?.()?.catch?.(() => {});
    } catch {
      // Full screen is a courtesy; immersive mode works without it.
    }
  }
  button.addEventListener('click', () => set(!on()));
  const onFullscreen = () => {
    if (!document.fullscreenElement && on()) set(false);
  };
  document.addEventListener('fullscreenchange', onFullscreen);
  return {
    on,
    set,
    offer(shown) {
      button.hidden = !shown;
    },
    dispose() {
      document.removeEventListener('fullscreenchange', onFullscreen);
      if (on()) set(false);
      button.remove();
    },
  };
}
