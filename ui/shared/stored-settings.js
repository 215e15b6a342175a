// Page settings kept in local storage. Storage that cannot be read or written
// leaves the defaults in place.
export function readStored(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The setting still holds for this page's life.
  }
}

// A box stored as "true"/"false": unchecked only when "false" is stored.
export function bindStoredBox(box, key, onChange = () => {}) {
  if (!box) return;
  box.checked = readStored(key) !== 'false';
  box.addEventListener('change', () => {
    writeStored(key, box.checked ? 'true' : 'false');
    onChange(box.checked);
  });
}
