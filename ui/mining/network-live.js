// The community's live activity, drawn on the lattice as messages that
// travel between its points. The lattice's frames drive both the drawing
// and the polling; there is no loop here.

export const KINDS = Object.freeze(['question', 'answer', 'best_answer']);
export const MAX_AGE_MS = 45000;
export const MAX_AHEAD_MS = 5000;
export const QUEUE_LIMIT = 8;
export const SEEN_LIMIT = 200;
export const SEEN_FOR_MS = 120000;
export const POLL_MS = 5000;
export const RETRY_MS = 15000;
export const REQUEST_LIMIT_MS = 8000;
export const ANIMATION_MS = 12000;
export const AVATAR_LIMIT = 48;
export const CONVERSATION_LIMIT = 100;
export const CONVERSATION_IDLE_MS = 10 * 60 * 1000;
export const ANSWERS_PER_CONVERSATION = 32;

const STATUS = Object.freeze({ question: 'QUESTION SENT', answer: 'ANSWER SENT', best_answer: 'BEST ANSWER' });

const validId = (id) => (typeof id === 'string' && id.length > 0) || Number.isSafeInteger(id);

// Events waiting to be animated, oldest first, the newest QUEUE_LIMIT by
// "at". Ids are remembered once taken, so a repeated event never plays twice.
export function activityQueue() {
  let events = [];
  const seen = new Map();
  const fresh = (event, now) => now - event.at <= MAX_AGE_MS;
  const forget = (now) => {
    for (const [id, at] of seen) {
      if (now - at < SEEN_FOR_MS) break;
      seen.delete(id);
    }
  };
  return {
    push(list, now) {
      forget(now);
      if (!Array.isArray(list)) return;
      for (const event of list) {
        if (!event || typeof event !== 'object') continue;
        if (!KINDS.includes(event.kind) || !validId(event.id) || seen.has(event.id)) continue;
        if (typeof event.at !== 'number' || !Number.isFinite(event.at)) continue;
        if (!fresh(event, now) || event.at - now > MAX_AHEAD_MS) continue;
        seen.set(event.id, now);
        if (seen.size > SEEN_LIMIT) seen.delete(seen.keys().next().value);
        events.push(event);
      }
      events.sort((a, b) => a.at - b.at);
      if (events.length > QUEUE_LIMIT) events = events.slice(events.length - QUEUE_LIMIT);
    },
    next(now) {
      while (events.length) {
        const event = events.shift();
        if (fresh(event, now)) return event;
      }
      return null;
    },
    clear() {
      events = [];
    },
    size() {
      return events.length;
    },
  };
}

// The first 22 characters (code points), or "Member".
export function displayName(person) {
  const nickname = person && typeof person.nickname === 'string' ? person.nickname : '';
  return nickname ? Array.from(nickname).slice(0, 22).join('') : 'Member';
}

export const validAvatar = (id) => typeof id === 'string' && /^[0-9a-fA-F-]{36}$/.test(id);

export function activityUrl(origin, cursor) {
  const base = `${origin}/api/network-activity`;
  return cursor === null ? base : `${base}?since=${encodeURIComponent(String(cursor))}`;
}

// A valid reply: an object with a finite "through" and an "events" list.
export function readActivity(body) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  if (typeof body.through !== 'number' || !Number.isFinite(body.through) || !Array.isArray(body.events)) return null;
  return { through: body.through, events: body.events };
}

// Points where a conversation may sit: away from the edges and the header.
export function eligiblePoints(positions, size) {
  const out = [];
  positions.forEach((p, i) => {
    if (p.x >= 28 && p.x <= size.width - 28 && p.y >= 100 && p.y <= size.height - 45) out.push(i);
  });
  return out;
}

// Where along a route (by length) a head at fraction s stands.
export function pointAlong(route, s) {
  if (route.length === 1) return { ...route[0] };
  const lengths = [];
  let total = 0;
  for (let i = 1; i < route.length; i += 1) {
    const d = Math.hypot(route[i].x - route[i - 1].x, route[i].y - route[i - 1].y);
    lengths.push(d);
    total += d;
  }
  let left = Math.max(0, Math.min(1, s)) * total;
  for (let i = 0; i < lengths.length; i += 1) {
    if (left <= lengths[i] || i === lengths.length - 1) {
      const k = lengths[i] > 0 ? Math.min(1, left / lengths[i]) : 1;
      return {
        x: route[i].x + (route[i + 1].x - route[i].x) * k,
        y: route[i].y + (route[i + 1].y - route[i].y) * k,
        segment: i,
      };
    }
    left -= lengths[i];
  }
  return { ...route[route.length - 1], segment: route.length - 2 };
}

export function animationOpacity(t) {
  return Math.max(0, Math.min(1, t / 0.12, (1 - t) / 0.17)) * 0.55;
}

export const headProgress = (t) => Math.max(0, Math.min(1, (t - 0.18) / 0.62));

function defaultEnvironment() {
  const win = globalThis.window;
  return {
    origin: typeof win?.cvServiceOrigin === 'string' ? win.cvServiceOrigin.replace(/\/+$/, '') : '',
    fetch: win?.fetch ? win.fetch.bind(win) : null,
    makeImage: () => new win.Image(),
    now: () => Date.now(),
    random: Math.random,
    setTimeout: (fn, ms) => win.setTimeout(fn, ms),
    clearTimeout: (h) => win.clearTimeout(h),
  };
}

export function createLiveNetwork(pathFn, mayRun, environment = {}) {
  const env = { ...defaultEnvironment(), ...environment };
  const queue = activityQueue();
  const avatars = new Map();
  const conversations = new Map();
  let cursor = null;
  let nextPollAt = 0;
  let requesting = false;
  let animation = null;
  let pointCount = -1;

  function avatar(id) {
    if (!validAvatar(id) || !env.origin) return null;
    let entry = avatars.get(id);
    if (entry) return entry;
    const image = env.makeImage();
    entry = { image, loaded: false };
    image.onload = () => {
      entry.loaded = true;
    };
    image.onerror = () => {};
    image.src = `${env.origin}/api/network-avatar/${id}`;
    avatars.set(id, entry);
    if (avatars.size > AVATAR_LIMIT) avatars.delete(avatars.keys().next().value);
    return entry;
  }

  async function request() {
    requesting = true;
    nextPollAt = env.now() + POLL_MS;
    const controller = new AbortController();
    const timer = env.setTimeout(() => controller.abort(), REQUEST_LIMIT_MS);
    try {
      const response = await env.fetch(activityUrl(env.origin, cursor), {
        credentials: 'omit',
        cache: 'no-store',
        signal: controller.signal,
      });
      if (!response.ok) throw new Error('activity request failed');
      const reply = readActivity(await response.json());
      if (!reply) throw new Error('activity reply malformed');
      cursor = reply.through;
      if (mayRun()) {
        queue.push(reply.events, env.now());
        for (const event of reply.events) {
          avatar(event?.person?.avatar);
          avatar(event?.asker?.avatar);
        }
      }
    } catch {
      nextPollAt = env.now() + RETRY_MS;
    } finally {
      env.clearTimeout(timer);
      requesting = false;
    }
  }

  function pick(candidates, avoid) {
    const left = candidates.filter((i) => !avoid.includes(i));
    return left.length ? left[Math.floor(env.random() * left.length)] : null;
  }

  function conversationOf(event, candidates, now) {
    for (const [key, c] of conversations) {
      if (now - c.usedAt > CONVERSATION_IDLE_MS) conversations.delete(key);
    }
    const key = event.conversation ?? event.id;
    let c = conversations.get(key);
    if (!c) {
      const asker = pick(candidates, []);
      const topic = asker === null ? null : pick(candidates, [asker]);
      if (topic === null) return null;
      c = { asker, topic, answers: new Map(), usedAt: now };
      conversations.set(key, c);
      if (conversations.size > CONVERSATION_LIMIT) {
        let oldest = null;
        for (const [k, v] of conversations) if (oldest === null || v.usedAt < conversations.get(oldest).usedAt) oldest = k;
        conversations.delete(oldest);
      }
    } else {
      // Refreshed in insertion order, so the least recently used comes first.
      conversations.delete(key);
      conversations.set(key, c);
    }
    c.usedAt = now;
    return c;
  }

  function begin(event, positions, edges, size, now) {
    const candidates = eligiblePoints(positions, size);
    const c = conversationOf(event, candidates, now);
    if (!c) return null;
    let from;
    let to;
    let sender;
    let receiver = null;
    if (event.kind === 'question') {
      from = c.asker;
      to = c.topic;
      sender = event.person;
    } else if (event.kind === 'answer') {
      from = pick(candidates, [c.asker, c.topic]);
      if (from === null) return null;
      if (validId(event.id)) {
        c.answers.delete(event.id);
        c.answers.set(event.id, from);
        if (c.answers.size > ANSWERS_PER_CONVERSATION) c.answers.delete(c.answers.keys().next().value);
      }
      to = c.asker;
      sender = event.person;
      receiver = event.asker;
    } else {
      from = c.asker;
      to = c.answers.get(event.answerEvent) ?? pick(candidates, [c.asker, c.topic]);
      if (to === null || to === from) return null;
      sender = event.asker;
      receiver = event.person;
    }
    const route = pathFn(edges, from, to);
    if (!Array.isArray(route) || route.length < 2) return null;
    return { event, route, startedAt: now, sender, receiver };
  }

  function drawAvatar(ctx, person, x, y, alpha) {
    const entry = avatar(person?.avatar);
    ctx.save();
    ctx.globalAlpha = alpha;
    ctx.beginPath();
    ctx.arc(x, y, 10, 0, 2 * Math.PI);
    ctx.fillStyle = '#193541';
    ctx.fill();
    ctx.clip();
    if (entry && entry.loaded && entry.image.naturalWidth > 0) {
      ctx.drawImage(entry.image, x - 10, y - 10, 20, 20);
    } else {
      ctx.fillStyle = '#8fb6c6';
      ctx.beginPath();
      ctx.arc(x, y - 3, 3.6, 0, 2 * Math.PI);
      ctx.fill();
      ctx.beginPath();
      ctx.ellipse(x, y + 7, 6.5, 5, 0, Math.PI, 2 * Math.PI);
      ctx.fill();
    }
    ctx.restore();
  }

  function drawLabel(ctx, x, y, width, name, status, alpha) {
    const left = x > width - 160;
    ctx.save();
    ctx.globalAlpha = alpha;
    ctx.textAlign = left ? 'right' : 'left';
    ctx.textBaseline = 'alphabetic';
    const lx = left ? x - 15 : x + 15;
    ctx.fillStyle = '#dce7f1';
    ctx.font = '10px Arial, sans-serif';
    ctx.fillText(name, lx, y - 1);
    if (status) {
      ctx.fillStyle = '#9fb6c6';
      ctx.font = '9px Arial, sans-serif';
      ctx.fillText(status, lx, y + 10);
    }
    ctx.restore();
  }

  function drawAnimation(ctx, positions, size, now) {
    const { event, route, startedAt, sender, receiver } = animation;
    const t = (now - startedAt) / ANIMATION_MS;
    const alpha = animationOpacity(t);
    const points = route.map((i) => positions[i]);
    const colour = event.kind === 'answer' ? '#68dff8' : '#ef6c86';
    const head = pointAlong(points, headProgress(t));
    const start = points[0];
    const target = points[points.length - 1];

    ctx.save();
    ctx.globalAlpha = alpha;
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(start.x, start.y);
    for (let i = 1; i <= (head.segment ?? 0); i += 1) ctx.lineTo(points[i].x, points[i].y);
    ctx.lineTo(head.x, head.y);
    ctx.stroke();
    const halo = ctx.createRadialGradient(head.x, head.y, 0, head.x, head.y, 11);
    halo.addColorStop(0, colour);
    halo.addColorStop(1, 'rgba(0, 0, 0, 0)');
    ctx.fillStyle = halo;
    ctx.beginPath();
    ctx.arc(head.x, head.y, 11, 0, 2 * Math.PI);
    ctx.fill();
    ctx.restore();

    drawAvatar(ctx, sender, start.x, start.y, alpha);
    drawLabel(ctx, start.x, start.y, size.width, displayName(sender), STATUS[event.kind], alpha);
    if (receiver !== null) {
      drawAvatar(ctx, receiver, target.x, target.y, alpha);
      drawLabel(ctx, target.x, target.y, size.width, displayName(receiver), '', alpha);
    }

    if (t >= 0.8) {
      const since = (t - 0.8) / 0.2;
      ctx.save();
      ctx.globalAlpha = alpha;
      ctx.strokeStyle = '#68dff8';
      ctx.lineWidth = 1.2;
      ctx.beginPath();
      ctx.arc(target.x, target.y, 11 + 5 * Math.sin(since * 4 * Math.PI), 0, 2 * Math.PI);
      ctx.stroke();
      if (event.kind === 'best_answer') {
        ctx.globalAlpha = alpha * Math.min(1, since * 3);
        ctx.fillStyle = '#68dff8';
        ctx.font = 'bold 10px Arial, sans-serif';
        ctx.textAlign = 'center';
        ctx.fillText('+5 REPUTATION', target.x, target.y - 18 - 16 * since);
      }
      ctx.restore();
    }
  }

  return {
    draw(ctx, positions, edges, size, now) {
      if (!mayRun()) {
        this.pause();
        return;
      }
      if (positions.length !== pointCount) {
        pointCount = positions.length;
        conversations.clear();
        animation = null;
      }
      if (!requesting && now >= nextPollAt && env.origin && env.fetch) request();
      if (animation && now - animation.startedAt >= ANIMATION_MS) animation = null;
      while (!animation) {
        const event = queue.next(now);
        if (!event) break;
        animation = begin(event, positions, edges, size, now);
      }
      if (animation) drawAnimation(ctx, positions, size, now);
    },
    pause() {
      queue.clear();
      animation = null;
    },
    queueSize: () => queue.size(),
  };
}
