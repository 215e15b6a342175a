// Whether the CME catalog may be shown, and what to say about its age.
import { own } from '../../shared/guards.js';
import { fresh, recent, utc } from './solar-data.js';

const CACHE_SPAN = 86400;

export function cmeCatalog(feed, time) {
  const data = own(feed, 'data');
  if (!Array.isArray(data) || data.length === 0) return { usable: false, message: 'CME catalog unavailable.' };
  if (fresh(feed, 'cme', time)) return { usable: true, message: null };
  const checked = own(feed, 'checked');
  if (recent(checked, time, CACHE_SPAN)) {
    return {
      usable: true,
      message: `Cached NASA CME catalog · last checked ${utc(checked)} · updates unavailable. Illustrative positions only.`,
    };
  }
  return { usable: false, message: 'CME catalog expired or unavailable. Waiting for NASA update.' };
}
