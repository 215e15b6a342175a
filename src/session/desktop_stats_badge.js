// The presence badge in the top right corner of the page, given its text. It
// is made once per document; its text is written only when it changes, so a
// heartbeat that brings the same counts changes nothing on screen.
(text) => {
  if (!document.body) return;
  let b = document.getElementById('cv-desktop-stats');
  if (!b) {
    b = document.createElement('div');
    b.id = 'cv-desktop-stats';
    b.title = 'Open Desktop apps, including minimized apps. Signed-in users counted once. Updates every 15 seconds; '
      + 'disconnected apps expire within 60 seconds.';
    Object.assign(b.style, {
      position: 'fixed', top: '3px', right: '14px', zIndex: '9999', font: '11px Arial,sans-serif',
      color: '#8edbea', background: '#08141de8', borderRadius: '6px', padding: '3px 9px', pointerEvents: 'none',
    });
    document.body.append(b);
  }
  if (b.textContent !== text) b.textContent = text;
}
