// Readers of values from outside (replies, events, stored data): they take
// only what is really there and of the right kind.

// Own data keys only, so that a page that patched Object.prototype changes nothing.
export function own(object, key) {
  return object !== null && typeof object === 'object' && Object.hasOwn(object, key) ? object[key] : undefined;
}

export function finite(value) {
  return typeof value === 'number' && Number.isFinite(value);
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
