// The season calendar and table. Every date is taken in UTC; the page infers
// neither the user's place nor their faith.

export const SEASONS = Object.freeze({
  christmas: Object.freeze({ name: 'Christmas warmth', icon: '✧', color: '#ffc76a', accent: '#ff526d', message: 'Someone sent you a little Christmas warmth.' }),
  new_year: Object.freeze({ name: 'New Year wishes', icon: '✺', color: '#ffe7a3', accent: '#9f85ff', message: 'Someone sent you a bright beginning.' }),
  easter: Object.freeze({ name: 'Easter joy', icon: '❀', color: '#b9ffd4', accent: '#ffb8e8', message: 'Someone sent you a little Easter joy.' }),
  valentine: Object.freeze({ name: 'A little love', icon: '♡', color: '#ff739b', accent: '#ffccde', message: 'Someone sent a little love your way.' }),
  halloween: Object.freeze({ name: 'Halloween magic', icon: '☾', color: '#ffad50', accent: '#b58aff', message: 'A little Halloween magic found you.' }),
  peace: Object.freeze({ name: 'A wish for peace', icon: '✦', color: '#b8f9ff', accent: '#ffffff', message: 'Someone sent you a wish for peace.' }),
});

const SEASON_TABLE = new Map(Object.entries(SEASONS));

export function seasonalMood(mood) {
  return typeof mood === 'string' && SEASON_TABLE.has(mood);
}

// The season entry of a mood, or null; never a key of Object.prototype.
export function seasonOf(mood) {
  return typeof mood === 'string' ? SEASON_TABLE.get(mood) ?? null : null;
}

const DAY_MS = 86400000;

// Easter Sunday of `year` at UTC midnight, in milliseconds.
export function easter(year, orthodox = false) {
  if (orthodox) {
    const a = year % 4;
    const b = year % 7;
    const c = year % 19;
    const d = (19 * c + 15) % 30;
    const e = (2 * a + 4 * b - d + 34) % 7;
    const month = Math.floor((d + e + 114) / 31);
    const day = ((d + e + 114) % 31) + 1;
    const shift = Math.floor(year / 100) - Math.floor(year / 400) - 2;
    // Date.UTC rolls a day past the month's end into the next month.
    return Date.UTC(year, month - 1, day + shift);
  }
  const a = year % 19;
  const b = Math.floor(year / 100);
  const c = year % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const month = Math.floor((h + l - 7 * m + 114) / 31);
  const day = ((h + l - 7 * m + 114) % 31) + 1;
  return Date.UTC(year, month - 1, day);
}

function inEasterWindow(dayMs, year, orthodox) {
  const sunday = easter(year, orthodox);
  return dayMs >= sunday - 7 * DAY_MS && dayMs <= sunday + DAY_MS;
}

// Season ids active at `time` (ms) for the Easter tradition given.
export function activeSeasons(time = Date.now(), tradition = 'western') {
  const date = new Date(time);
  const year = date.getUTCFullYear();
  const md = (date.getUTCMonth() + 1) * 100 + date.getUTCDate();
  const out = [];
  if (md >= 1201 && md <= 1226) out.push('christmas');
  if (md >= 1227 || md <= 105) out.push('new_year');
  if (md >= 207 && md <= 215) out.push('valentine');
  if (md >= 1024 && md <= 1101) out.push('halloween');
  if (md >= 918 && md <= 924) out.push('peace');
  const day = Date.UTC(year, date.getUTCMonth(), date.getUTCDate());
  const western = tradition === 'western' || tradition === 'both';
  const orthodox = tradition === 'orthodox' || tradition === 'both';
  if ((western && inEasterWindow(day, year, false)) || (orthodox && inEasterWindow(day, year, true))) out.push('easter');
  return out;
}
