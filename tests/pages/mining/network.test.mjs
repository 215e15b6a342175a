// The parts of the live-activity overlay under node: the poll, the avatars,
// the conversations' points and the drawing of one message.
import test from 'node:test';
import assert from 'node:assert/strict';

import { POLL_MS, RETRY_MS, createActivityPoll } from '../../../ui/mining/network/activity-poll.js';
import { AVATAR_LIMIT, createAvatars } from '../../../ui/mining/network/avatars.js';
import { CONVERSATION_IDLE_MS, CONVERSATION_LIMIT, createConversations, eligiblePoints } from '../../../ui/mining/network/conversations.js';
import { ANIMATION_MS, drawAnimation } from '../../../ui/mining/network/activity-draw.js';

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((r) => setImmediate(r));
};
const AV = (n) => `aaaaaaaa-bbbb-4ccc-8ddd-${String(n).padStart(12, '0')}`;

test('activity poll: one request at a time, the events of valid replies only, the request ended after its limit', async () => {
  let clock = 0;
  const received = [];
  const aborts = [];
  let answer;
  const env = {
    origin: 'https://s.test',
    now: () => clock,
    setTimeout: (fn, ms) => (aborts.push({ fn, ms }), aborts.length),
    clearTimeout: () => {},
    fetch: (url, init) => {
      env.urls.push(url);
      env.signal = init.signal;
      return new Promise((resolve) => (answer = resolve));
    },
    urls: [],
  };
  const poll = createActivityPoll(env, (events) => received.push(events));
  poll.tick(0);
  poll.tick(POLL_MS * 3);
  assert.equal(env.urls.length, 1, 'no second request while one runs');
  assert.equal(aborts[0].ms, 8000);
  aborts[0].fn();
  assert.equal(env.signal.aborted, true);
  answer({ ok: true, json: async () => ({ through: 7, events: [{ id: 1 }] }) });
  await settle();
  assert.deepEqual(received, [[{ id: 1 }]]);
  clock = POLL_MS - 1;
  poll.tick(clock);
  assert.equal(env.urls.length, 1);
  clock = POLL_MS;
  poll.tick(clock);
  assert.equal(env.urls.at(-1), 'https://s.test/api/network-activity?since=7');
  answer({ ok: true, json: async () => ({ through: 8 }) });
  await settle();
  assert.equal(received.length, 1, 'a malformed reply gives nothing');
  poll.tick(POLL_MS * 2);
  assert.equal(env.urls.length, 2, 'after a failure it waits');
  poll.tick(POLL_MS + RETRY_MS);
  assert.equal(env.urls.length, 3);
  assert.equal(env.urls.at(-1), 'https://s.test/api/network-activity?since=7', 'the cursor stays at the last valid reply');

  const none = createActivityPoll({ ...env, origin: '', urls: [] }, () => {});
  none.tick(0);
  assert.equal(env.urls.length, 3, 'no origin, no request');
});

test('avatars: one image per valid id, the newest 48 kept, none without an origin', () => {
  const made = [];
  const avatar = createAvatars({ origin: 'https://s.test', makeImage: () => (made.push({}), made.at(-1)) });
  const first = avatar(AV(1));
  assert.equal(avatar(AV(1)), first);
  assert.equal(first.image.src, `https://s.test/api/network-avatar/${AV(1)}`);
  assert.equal(first.loaded, false);
  first.image.onload();
  assert.equal(first.loaded, true);
  assert.equal(avatar('../../etc'), null);
  for (let n = 2; n <= AVATAR_LIMIT + 1; n += 1) avatar(AV(n));
  assert.equal(made.length, AVATAR_LIMIT + 1);
  assert.notEqual(avatar(AV(1)), first, 'the oldest was dropped and loads again');
  assert.equal(createAvatars({ origin: '', makeImage: () => ({}) })(AV(1)), null);
});

test('conversations: a question from asker to topic, an answer back from a third point, the best answer to that answer\'s point', () => {
  const conversations = createConversations(() => 0);
  const candidates = [3, 5, 8, 9];
  const asker = { nickname: 'A' };
  const helper = { nickname: 'H' };
  const q = conversations.route({ kind: 'question', id: 'q', conversation: 'c', person: asker }, candidates, 0);
  assert.deepEqual(q, { from: 3, to: 5, sender: asker, receiver: null });
  const a = conversations.route({ kind: 'answer', id: 'a', conversation: 'c', person: helper, asker }, candidates, 1);
  assert.deepEqual(a, { from: 8, to: 3, sender: helper, receiver: asker });
  const b = conversations.route({ kind: 'best_answer', id: 'b', conversation: 'c', answerEvent: 'a', person: helper, asker }, [9, 3, 5, 8], 2);
  assert.deepEqual(b, { from: 3, to: 8, sender: asker, receiver: helper });
  assert.equal(conversations.route({ kind: 'question', id: 'x', person: asker }, [4], 3), null, 'one point holds no conversation');
});

test('conversations: the least recently used go beyond the limit, and an idle one after ten minutes', () => {
  const conversations = createConversations(() => 0);
  for (let n = 0; n < CONVERSATION_LIMIT; n += 1) conversations.route({ kind: 'question', id: n, conversation: n }, [1, 2], n);
  conversations.route({ kind: 'question', id: 'again', conversation: 0 }, [1, 2], 200);
  conversations.route({ kind: 'question', id: 'new', conversation: 'new' }, [1, 2], 201);
  assert.equal(conversations.size, CONVERSATION_LIMIT);
  // Conversation 1 was the least recently used; 0 stays, so its answer still knows its points.
  const answer = conversations.route({ kind: 'answer', id: 'a', conversation: 0 }, [1, 2, 7], 202);
  assert.deepEqual([answer.from, answer.to], [7, 1]);
  const restarted = conversations.route({ kind: 'question', id: 'q1', conversation: 1 }, [2, 1], 203);
  assert.deepEqual([restarted.from, restarted.to], [2, 1], 'conversation 1 starts anew on other points');
  conversations.route({ kind: 'question', id: 'late', conversation: 'late' }, [1, 2], 203 + CONVERSATION_IDLE_MS + 1);
  assert.equal(conversations.size, 1, 'every idle one is gone');
  assert.deepEqual(eligiblePoints([{ x: 27, y: 200 }, { x: 28, y: 100 }, { x: 500, y: 99 }, { x: 972, y: 755 }, { x: 973, y: 300 }], { width: 1000, height: 800 }), [1, 3]);
});

// A context that records its texts and the images it draws.
function textContext() {
  const texts = [];
  const images = [];
  const ctx = new Proxy(
    { fillText: (text) => texts.push(text), drawImage: (image) => images.push(image), createRadialGradient: () => ({ addColorStop() {} }) },
    { get: (o, k) => (k in o ? o[k] : () => {}), set: () => true },
  );
  return { ctx, texts, images };
}

test('drawing: names and status at the start, the loaded picture or a stand-in, +5 REPUTATION only on a best answer\'s arrival', () => {
  const positions = [{ x: 100, y: 200 }, { x: 300, y: 200 }];
  const picture = { naturalWidth: 20 };
  const avatars = { [AV(1)]: { image: picture, loaded: true }, [AV(2)]: { image: {}, loaded: false } };
  const avatar = (id) => avatars[id] ?? null;
  const run = (kind, at) => {
    const out = textContext();
    const animation = { event: { kind }, route: [0, 1], startedAt: 0, sender: { nickname: 'Sender', avatar: AV(1) }, receiver: kind === 'question' ? null : { avatar: AV(2) } };
    drawAnimation(out.ctx, animation, positions, { width: 1000 }, at, avatar);
    return out;
  };
  const early = run('answer', ANIMATION_MS * 0.5);
  assert.deepEqual(early.texts, ['Sender', 'ANSWER SENT', 'Member']);
  assert.deepEqual(early.images, [picture], 'only the loaded picture is drawn');
  assert.deepEqual(run('question', ANIMATION_MS * 0.5).texts, ['Sender', 'QUESTION SENT']);
  assert.ok(!run('answer', ANIMATION_MS * 0.9).texts.includes('+5 REPUTATION'));
  assert.ok(!run('best_answer', ANIMATION_MS * 0.7).texts.includes('+5 REPUTATION'));
  assert.ok(run('best_answer', ANIMATION_MS * 0.9).texts.includes('+5 REPUTATION'));
});
