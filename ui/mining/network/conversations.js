// Where the lattice's conversations sit: each keeps its asker's point and
// its topic's, and the point of each answer, so a best answer goes back to
// the point its answer came from. The least recently used go first.
import { validId } from './activity-queue.js';

export const CONVERSATION_LIMIT = 100;
export const CONVERSATION_IDLE_MS = 10 * 60 * 1000;
export const ANSWERS_PER_CONVERSATION = 32;

// Points where a conversation may sit: away from the edges and the header.
export function eligiblePoints(positions, size) {
  const out = [];
  positions.forEach((p, i) => {
    if (p.x >= 28 && p.x <= size.width - 28 && p.y >= 100 && p.y <= size.height - 45) out.push(i);
  });
  return out;
}

// random: a number in [0, 1). route(event, candidates, now): the points
// { from, to } of an event among the candidate points and who sends and
// receives it, or null when it has no place.
export function createConversations(random) {
  const conversations = new Map();

  function pick(candidates, avoid) {
    const left = candidates.filter((i) => !avoid.includes(i));
    return left.length ? left[Math.floor(random() * left.length)] : null;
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

  function route(event, candidates, now) {
    const c = conversationOf(event, candidates, now);
    if (!c) return null;
    if (event.kind === 'question') return { from: c.asker, to: c.topic, sender: event.person, receiver: null };
    if (event.kind === 'answer') {
      const from = pick(candidates, [c.asker, c.topic]);
      if (from === null) return null;
      if (validId(event.id)) {
        c.answers.delete(event.id);
        c.answers.set(event.id, from);
        if (c.answers.size > ANSWERS_PER_CONVERSATION) c.answers.delete(c.answers.keys().next().value);
      }
      return { from, to: c.asker, sender: event.person, receiver: event.asker };
    }
    const to = c.answers.get(event.answerEvent) ?? pick(candidates, [c.asker, c.topic]);
    if (to === null || to === c.asker) return null;
    return { from: c.asker, to, sender: event.asker, receiver: event.person };
  }

  return {
    route,
    clear: () => conversations.clear(),
    get size() {
      return conversations.size;
    },
  };
}
