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

// Every key the pages keep in local storage.
export const STORED = Object.freeze({
  countryVisible: 'cv-pulse-country-visible',
  shareMood: 'cv-default-share-mood',
  participateEvent: 'cv-default-participate-event',
  quietSound: 'cv-default-quiet-sound',
  pulseNotifications: 'cv-pulse-notifications',
  receiveSound: 'cv-default-pulse-receive-sound',
  seasonalEnabled: 'cv-seasonal-enabled',
  easterCalendar: 'cv-easter-calendar',
  seasonalSound: 'cv-seasonal-sound',
  spacePanels: 'cv-space-panels',
  // Followed by the sub-panel's selector: whether it is collapsed.
  panelPrefix: 'cv-panel-',
  cmeClockVisibility: 'cv-cme-clock-visibility-v1',
  cmeLabels: 'cv-cme-labels-v1',
  documentary: 'cv-documentary-v1',
});
