// The desktop program's IPC bridge and the shape of its failures.

// The invoke function, or null when the page runs outside the desktop program.
export function bridge() {
  const invoke = window.cvInvoke;
  return typeof invoke === 'function' ? (command, args) => invoke.call(window, command, args) : null;
}

// A refusal of a command is its sentence; a failure the page itself raises
// reads "Error: " and its sentence, whatever kind of Error it is.
export function failureText(err) {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return `Error: ${err.message}`;
  return String(err);
}

// Texts by which the native side says the session is gone.
export function isSessionText(text) {
  return typeof text === 'string' && (text.includes('Sign in') || text.includes('Session changed'));
}
