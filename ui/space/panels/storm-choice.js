// The timeline's storm select, which replays the bundled OMNI2 storms in place
// of the live feeds.
import { PULSE_SESSION_CLEARED, SPACE_TIME, listen, listenOn, send } from '../../shared/events.js';
import { stormById, stormSnapshot } from '../data/storm-history.js';

const ARCHIVE_URL = new URL('../../pulse/assets/historic-storms-omni.json', import.meta.url);
const STORM_NOTE = 'Retrospective hourly near-Earth measurements; Kp is a derived index; Dst is not bundled. Samples appear at interval end. Missing wind stays unavailable. No historical CME, OVATION or reconnection reconstruction is supplied.';
const STORM_CHOICES = [
  ['', 'Recent data'],
  ['march1989', 'March 1989 · OMNI archive'],
  ['may2024', 'May 2024 · OMNI archive'],
];

// The archive file, read once; a failed read is tried again on the next choice.
let archiveFile = null;
function loadArchive() {
  if (archiveFile === null) {
    archiveFile = fetch(ARCHIVE_URL, { cache: 'no-store' })
      .then((reply) => (reply.ok ? reply.json() : null))
      .catch(() => null)
      .then((archive) => {
        if (archive === null) archiveFile = null;
        return archive;
      });
  }
  return archiveFile;
}

// The storm select of the timeline: choosing a storm selects its first hour and
// hands its rows to the dashboard (change is called); "Recent data" goes back
// to the live feeds as "LIVE" does (live is called). dispose() removes its
// listeners and drops a load under way, so a late archive chooses nothing.
export function installStormHistory(timeline, change = () => {}, live = () => {}) {
  const label = document.createElement('label');
  label.className = 'space-storm-choice';
  label.append('Historical observations ');
  const select = document.createElement('select');
  select.id = 'space-storm';
  for (const [value, text] of STORM_CHOICES) {
    const option = document.createElement('option');
    option.value = value;
    option.textContent = text;
    select.append(option);
  }
  label.append(select);
  const note = document.createElement('p');
  note.id = 'space-storm-note';
  note.className = 'space-storm-note';
  timeline.append(label, note);

  let chosen = null;
  let request = 0;
  const clear = () => {
    request += 1;
    chosen = null;
    select.value = '';
    note.textContent = '';
  };
  const choose = async () => {
    const id = select.value;
    const mine = ++request;
    chosen = null;
    if (id === '') {
      note.textContent = '';
      live();
      return;
    }
    note.textContent = 'Loading bundled NASA archive…';
    const archive = await loadArchive();
    if (mine !== request) return;
    const storm = stormById(archive, id);
    if (storm === null) {
      note.textContent = 'Historical archive unavailable.';
      change();
      return;
    }
    chosen = { storm, retrieved: archive.retrieved };
    note.textContent = STORM_NOTE;
    send(SPACE_TIME, storm.start + 3600);
    change();
  };
  const removers = [
    listenOn(select, 'change', choose),
    listen(PULSE_SESSION_CLEARED, () => {
      clear();
      archiveFile = null;
    }),
  ];
  return {
    clear,
    dispose() {
      request += 1;
      for (const remove of removers.splice(0)) remove();
    },
    snapshot: (time, live) => (!live && chosen ? stormSnapshot(chosen.storm, time, chosen.retrieved) : null),
    range: (live) => (!live && chosen ? { start: chosen.storm.start, end: chosen.storm.end, name: chosen.storm.name } : null),
  };
}
