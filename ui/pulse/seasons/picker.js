// The seasonal picker, its settings, the seasonal toast and the chime.
import { own } from '../../shared/guards.js';
import { everyWhileInView } from '../../shared/in-view.js';
import { SEASONS, activeSeasons, seasonOf, seasonalMood } from './seasons.js';
import { audioReady, playNotes, prepareAudio } from '../../shared/sounds.js';
import { STORED, bindStoredBox, readStored, writeStored } from '../../shared/stored-settings.js';
import { SEASONAL_CELEBRATE, listen } from '../../shared/events.js';

const REDRAW_MS = 60000;
const $ = (id) => document.getElementById(id);

function restoreChoice(select, key, fallback, allowed, changed) {
  const stored = readStored(key);
  select.value = allowed.includes(stored) ? stored : fallback;
  select.addEventListener('change', () => {
    writeStored(key, select.value);
    changed();
  });
}

function seasonCard(id, choose) {
  const season = seasonOf(id);
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'seasonal-card';
  button.dataset.mood = id;
  button.style.setProperty('--season-color', season.color);
  button.style.setProperty('--season-accent', season.accent);
  const icon = document.createElement('span');
  icon.className = 'season-icon';
  icon.textContent = season.icon;
  const tag = document.createElement('small');
  tag.textContent = 'LIMITED SEASON';
  const name = document.createElement('strong');
  name.textContent = season.name;
  const line = document.createElement('span');
  line.textContent = 'Send a little light across the world ↗';
  button.append(icon, tag, name, line);
  button.addEventListener('click', () => choose(id));
  return button;
}

// The seasonal toast and chime, for every seasonal burst.
function followCelebrations(chime) {
  const toast = $('seasonal-toast');
  const toastLine = toast.querySelector('small');
  const toastTitle = toast.querySelector('strong');
  let toastTimer = 0;
  listen(SEASONAL_CELEBRATE, (e) => {
    const moodId = own(e.detail, 'mood');
    const season = seasonOf(moodId);
    if (!season) return;
    let line;
    let title;
    if (own(e.detail, 'preview') === true) [line, title] = ['ANIMATION PREVIEW · NOTHING SENT', season.name];
    else if (own(e.detail, 'reaction') === true) [line, title] = ['WARMTH RETURNED', 'Someone sent warmth back.'];
    else if (own(e.detail, 'incoming') === true) [line, title] = ['A LITTLE LIGHT FOUND YOU', season.message];
    else [line, title] = ['RECEIPT CONFIRMED', 'Your seasonal Pulse arrived.'];
    toastLine.textContent = line;
    toastTitle.textContent = title;
    toast.style.setProperty('--season-color', season.color);
    toast.hidden = false;
    window.clearTimeout(toastTimer);
    toastTimer = window.setTimeout(() => {
      toast.hidden = true;
    }, 6500);
    if (chime.checked && audioReady() && document.visibilityState === 'visible') {
      playNotes([523.25, 659.25, 783.99], { gap: 0.12, peak: 0.035, rise: 0.02, fall: 1.3, stop: 1.4 });
    }
  });
}

// Fills the page's seasonal picker, follows its settings and the seasonal
// bursts; the Pulse client calls it once.
export function installSeasonalPicker() {
  const picker = $('seasonal-picker');
  const cards = $('seasonal-cards');
  const mood = $('mood');
  const send = $('send');
  const enabledChoice = $('seasonal-enabled');
  const calendarChoice = $('easter-calendar');
  const chime = $('seasonal-sound');

  const offeredSeasons = (now) => (enabledChoice.value === 'off' ? [] : activeSeasons(now, calendarChoice.value));
  const choose = (id) => {
    mood.value = id;
    mood.dispatchEvent(new Event('change'));
  };

  function markChosen() {
    const chosen = mood.value;
    for (const button of cards.querySelectorAll('button')) button.setAttribute('aria-pressed', String(button.dataset.mood === chosen));
    const season = seasonOf(chosen);
    send.classList.toggle('seasonal-send', Boolean(season));
    send.style.setProperty('--send-color', season ? season.color : '#66efff');
  }

  function redraw(now = Date.now()) {
    const active = offeredSeasons(now);
    const previous = mood.value;
    for (const option of [...mood.options]) if (seasonalMood(option.value)) option.remove();
    for (const id of active) {
      const option = document.createElement('option');
      option.value = id;
      option.textContent = seasonOf(id).name;
      mood.append(option);
    }
    if ([...mood.options].some((o) => o.value === previous)) mood.value = previous;
    else {
      mood.value = '';
      if (seasonalMood(previous)) mood.dispatchEvent(new Event('change'));
    }
    picker.hidden = active.length === 0;
    cards.replaceChildren(...active.map((id) => seasonCard(id, choose)));
    markChosen();
  }

  restoreChoice(enabledChoice, STORED.seasonalEnabled, 'on', ['on', 'off'], () => redraw());
  restoreChoice(calendarChoice, STORED.easterCalendar, 'both', ['western', 'orthodox', 'both'], () => redraw());
  bindStoredBox(chime, STORED.seasonalSound, (on) => {
    if (on) prepareAudio();
  });
  document.addEventListener('pointerdown', () => {
    if (chime.checked) prepareAudio();
  });
  mood.addEventListener('change', markChosen);
  redraw();
  everyWhileInView(() => redraw(), REDRAW_MS);
  followCelebrations(chime);
}

export { SEASONS };
