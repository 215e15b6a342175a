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

// Own data keys only, so that a page that patched Object.prototype changes nothing.
export function own(object, key) {
  return object !== null && typeof object === 'object' && Object.hasOwn(object, key) ? object[key] : undefined;
}

// A count from outside: a whole number from 0 to 2^53 - 1, else null. Larger
// numbers are no longer exact, and their sums can overflow to Infinity.
export function count(value) {
  return Number.isSafeInteger(value) && value >= 0 ? value : null;
}

// A moment from outside in milliseconds since 1970: a finite non-negative number, else null.
export function timestamp(value) {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;
}
