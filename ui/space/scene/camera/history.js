// The short history of earlier views that "back" walks, newest last.

export const HISTORY_LIMIT = 16;

export function createViewHistory(limit = HISTORY_LIMIT) {
  const entries = [];
  return {
    push(view) {
      entries.push(view);
      while (entries.length > limit) entries.shift();
    },
    pop: () => entries.pop() ?? null,
    clear() {
      entries.length = 0;
    },
    get length() {
      return entries.length;
    },
    // Every entry with no body to follow, for a shift of the scene's origin.
    *fixed() {
      for (const entry of entries) if (!entry.body) yield entry;
    },
  };
}
