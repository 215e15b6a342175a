// The desktop program's IPC bridge and the shape of its failures.

// The invoke function, or null when the page runs outside the desktop program.
export function bridge() {
  const invoke = window.cvInvoke;
  return typeof invoke === 'function' ? (command, args) => invoke.call(window, command, args) : null;
}

// A refusal of a command is its sentence; a failure of the page's own reads "Error: …".
export function failureText(err) {
  return typeof err === 'string' ? err : String(err);
}

// Texts by which the native side says the session is gone.
export function isSessionText(text) {
  return typeof text === 'string' && (text.includes('Sign in') || text.includes('Session changed'));
}
