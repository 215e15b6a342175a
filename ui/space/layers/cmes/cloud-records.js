// The CME clouds' records at a time: one per catalog CME with an
// illustration, placed on the frame; an Earth-directed cloud whose cone
// holds the Earth is eased to meet the magnetopause at the modelled arrival.
import { own } from '../../../shared/guards.js';
import { simulateCme } from '../../data/cme-simulation.js';
import { cmeStatus } from '../../data/solar-history.js';
import { magnetosphereResponse, boundaryScale } from '../../data/magnetosphere-response.js';
import { arrivalRadius } from './arrival.js';
import { toVector as vector } from './geometry.js';
import { educationalDirection, solarAxes } from './solar-axes.js';
import { smooth } from './revisions.js';

const AU_KM = 149597870.7;
const LAUNCH_AU = 0.1;
const DEFAULT_NOSE = 10;

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

const signatureOf = (event, illustration, arrival, nose) =>
  JSON.stringify([illustration.updated, illustration.speed, illustration.lon, illustration.lat, illustration.width, arrival, nose.toFixed(2)]);

// The direction a cloud leaves the Sun: the frame's for its analysis sample
// (physical), or its heliographic direction in the layout; null when none.
function launchDirection(place, illustration, axes) {
  if (!place.physical) return educationalDirection(axes, illustration.lon, illustration.lat);
  if (!place.direction) return null;
  let sum = null;
  try {
    sum = vector(place.direction(illustration.directionSample));
  } catch {
    sum = null;
  }
  return sum && sum.lengthSq() > 0 ? sum.normalize() : null;
}

// snapshot: the selected snapshot; catalog: cmeCatalog of its CME feed;
// place: the frame (cloud-frame.js); revisions: revisions.js; limit: at most
// so many records. Returns { records, nose }, nose being the magnetopause's
// distance in Earth radii as drawn.
export function cloudRecords({ snapshot, time, catalog, place, revisions, limit }) {
  const feeds = own(snapshot, 'feeds');
  const feed = own(feeds, 'cme');
  const response = magnetosphereResponse(snapshot, time);
  const r0 = response.valid ? response.r0 : DEFAULT_NOSE;
  const nose = r0 * boundaryScale(r0, place.physical);
  const contactRadius = place.earthDistance - place.earthRadius * nose;
  const contactPosition = place.origin.clone().addScaledVector(place.earthDirection, contactRadius);
  const axes = place.physical ? null : solarAxes(time);
  const startRadius = place.radiusAt(LAUNCH_AU);
  const earthAngle = Math.asin(Math.min(1, place.earthRadius / place.earthDistance));
  const seen = new Set();
  const records = [];
  for (const event of own(feed, 'data')) {
    if (records.length >= limit) break;
    const catalogId = own(event, 'id');
    if (typeof catalogId !== 'string') continue;
    const id = `cme:${catalogId}`;
    if (seen.has(id)) continue;
    const illustration = simulateCme(event, time);
    if (!illustration) continue;
    const direction = launchDirection(place, illustration, axes);
    if (!direction) continue;
    seen.add(id);
    const status = cmeStatus(event, feeds, time);
    let radius = place.radiusAt(illustration.distance);
    let etaSynchronized = false;
    const inCone = direction.angleTo(place.earthDirection) <= illustration.width;
    if (status.earthDirected && inCone) {
      const eased = arrivalRadius({
        time,
        referenceTime: illustration.referenceTime,
        arrival: status.arrival,
        startRadius,
        targetRadius: contactRadius,
        launchSpeed: (illustration.speed / AU_KM) * place.au,
      });
      if (eased !== null) {
        radius = eased;
        etaSynchronized = true;
      }
    }
    const shown = revisions.smoothed(id, signatureOf(event, illustration, status.arrival, nose), { radius, direction, width: illustration.width }, time, status.arrivalPending, status.arrival);
    const overlap =
      Math.abs(shown.radius - place.earthDistance) <= place.earthRadius && shown.direction.angleTo(place.earthDirection) <= shown.width + earthAngle;
    const appear = smooth(clamp((time - illustration.referenceTime) / 45, 0, 1));
    records.push({
      id,
      event,
      status,
      cachedCatalog: catalog.message !== null,
      origin: place.origin.clone(),
      position: place.origin.clone().addScaledVector(shown.direction, shown.radius),
      direction: shown.direction.clone(),
      width: shown.width,
      radius: shown.radius,
      au: illustration.distance,
      analysisCount: 1,
      displayOverlap: overlap,
      etaSynchronized,
      contactRadius,
      contactPosition: contactPosition.clone(),
      boundaryEstimated: !response.valid,
      appear,
      physical: place.physical,
    });
  }
  revisions.keep(seen);
  return { records, nose };
}
