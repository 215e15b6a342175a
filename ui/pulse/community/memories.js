// The private memory constellation: the last 200 memories as stars, newest first.
import { own } from '../../shared/guards.js';
import { regionName } from './regions.js';
import { seasonOf } from '../seasons/seasons.js';
import { MEMORY_REPLAY, send } from '../../shared/events.js';

const MAX_STARS = 200;

// Where star i of a sky with n memories sits, and the sky's height in px.
export function constellationLayout(n) {
  const shown = Math.min(MAX_STARS, n);
  const height = Math.max(280, Math.ceil(shown / 10) * 42 + 30);
  const stars = [];
  for (let i = 0; i < shown; i += 1) {
    stars.push({ left: 5 + (i % 10) * 9.7, top: 20 + Math.floor(i / 10) * 42 + (i % 3) * 4 });
  }
  return { height, stars };
}

// The memories shown as stars: the last 200, the last one first.
export function constellationMemories(memories) {
  return memories.slice(-MAX_STARS).reverse();
}

function localTime(at) {
  const seconds = typeof at === 'number' && Number.isFinite(at) ? at : 0;
  return new Date(seconds * 1000).toLocaleString();
}

export function starTitle(memory) {
  return `${own(memory, 'incoming') === true ? 'Received' : 'Sent'} · ${localTime(own(memory, 'at'))}`;
}

export function starColor(memory) {
  const season = seasonOf(own(memory, 'mood'));
  if (season) return season.color;
  return own(memory, 'incoming') === true ? '#80eff0' : '#f6ce9e';
}

export function memoryDetail(memory, replies) {
  const mood = own(memory, 'mood');
  const season = seasonOf(mood);
  const country = own(memory, 'country');
  let text = `${starTitle(memory)} · ${season ? season.name : typeof mood === 'string' && mood ? mood : 'Pulse'} · ${typeof country === 'string' && country ? regionName(country) : 'Country private'}`;
  const reaction = own(memory, 'reaction');
  if (typeof reaction === 'string' && reaction) text += ` · ${replies.get(reaction) ?? reaction}`;
  return text;
}

// Draws the constellation into `list` (replies: Map reaction → text).
export function drawConstellation(list, memories, replies) {
  const all = Array.isArray(memories) ? memories : [];
  list.replaceChildren();
  const intro = document.createElement('p');
  intro.className = 'constellation-intro';
  list.append(intro);
  if (all.length === 0) {
    intro.textContent = 'Your first delivered or received Pulse will become a light here.';
    return;
  }
  intro.textContent = 'Your private constellation · select a light to remember. Positions are symbolic.';
  const layout = constellationLayout(all.length);
  const sky = document.createElement('div');
  sky.className = 'constellation-sky';
  sky.style.height = `${layout.height}px`;
  const detail = document.createElement('div');
  detail.className = 'constellation-detail';
  const detailText = document.createElement('p');
  detailText.textContent = 'Choose a light.';
  detail.append(detailText);
  constellationMemories(all).forEach((memory, i) => {
    const star = document.createElement('button');
    star.type = 'button';
    star.className = 'memory-star';
    star.textContent = '✦';
    star.title = starTitle(memory);
    star.style.left = `${layout.stars[i].left}%`;
    star.style.top = `${layout.stars[i].top}px`;
    star.style.color = starColor(memory);
    star.addEventListener('click', () => {
      detail.replaceChildren();
      const text = document.createElement('p');
      text.textContent = memoryDetail(memory, replies);
      const replay = document.createElement('button');
      replay.type = 'button';
      replay.textContent = 'Replay this memory';
      replay.addEventListener('click', () => {
        list.closest('dialog')?.close();
        send(MEMORY_REPLAY, memory);
      });
      detail.append(text, replay);
    });
    sky.append(star);
  });
  list.append(sky, detail);
}
