// Soft tones of the page, on one audio output that is prepared on a user gesture.
let context = null;

export function prepareAudio() {
  try {
    context ??= new AudioContext();
    if (context.state === 'suspended') context.resume().catch(() => {});
  } catch {
    context = null;
  }
  return context;
}

export function audioReady() {
  return context !== null;
}

// Notes that start `gap` s apart, each rising to `peak` in `rise` s and falling to 0.0001 by `fall` s.
export function playNotes(frequencies, { gap, peak, rise, fall, stop = fall }) {
  if (!context) return;
  const start = context.currentTime;
  frequencies.forEach((frequency, i) => {
    const t = start + i * gap;
    const osc = context.createOscillator();
    const gain = context.createGain();
    osc.type = 'sine';
    osc.frequency.value = frequency;
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.linearRampToValueAtTime(peak, t + rise);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + fall);
    osc.connect(gain).connect(context.destination);
    osc.start(t);
    osc.stop(t + stop);
  });
}

// A held chord that fades in over `rise` s; returns its stop function.
export function holdChord(frequencies, peak, rise) {
  if (!context) return () => {};
  const gain = context.createGain();
  gain.gain.setValueAtTime(0, context.currentTime);
  gain.gain.linearRampToValueAtTime(peak, context.currentTime + rise);
  gain.connect(context.destination);
  const oscillators = frequencies.map((frequency) => {
    const osc = context.createOscillator();
    osc.type = 'sine';
    osc.frequency.value = frequency;
    osc.connect(gain);
    osc.start();
    return osc;
  });
  return () => {
    for (const osc of oscillators) {
      try {
        osc.stop();
      } catch {
        // already stopped
      }
    }
    gain.disconnect();
  };
}
