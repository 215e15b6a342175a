// The drawing of one message on its way along the lattice: its trail and
// head, the sender's and receiver's pictures and names, and the arrival.

export const ANIMATION_MS = 12000;

const STATUS = Object.freeze({ question: 'QUESTION SENT', answer: 'ANSWER SENT', best_answer: 'BEST ANSWER' });

// The first 22 characters (code points), or "Member".
export function displayName(person) {
  const nickname = person && typeof person.nickname === 'string' ? person.nickname : '';
  return nickname ? Array.from(nickname).slice(0, 22).join('') : 'Member';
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

// entry: the avatar's { image, loaded }, or null for the drawn stand-in.
function drawAvatar(ctx, entry, x, y, alpha) {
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

function drawArrival(ctx, event, target, t, alpha) {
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

// animation: { event, route, startedAt, sender, receiver }, route being point
// indices into positions; avatar(id): a picture's entry or null.
export function drawAnimation(ctx, animation, positions, size, now, avatar) {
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

  drawAvatar(ctx, avatar(sender?.avatar), start.x, start.y, alpha);
  drawLabel(ctx, start.x, start.y, size.width, displayName(sender), STATUS[event.kind], alpha);
  if (receiver !== null) {
    drawAvatar(ctx, avatar(receiver?.avatar), target.x, target.y, alpha);
    drawLabel(ctx, target.x, target.y, size.width, displayName(receiver), '', alpha);
  }
  if (t >= 0.8) drawArrival(ctx, event, target, t, alpha);
}
