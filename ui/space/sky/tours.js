// The guided tours: fixed content. A step is [target, title, text, action].
// Steps that speak of the shipped maps and models name their source from the
// asset records: `{name}` in a text is filled from CREDIT_ASSETS[name].
import { stormById } from '../data/storm-history.js';

export const CREDIT_ASSETS = Object.freeze({
  mercury: 'mercury-nasa.glb',
  venus: 'venus-nasa.glb',
  earthDay: 'earth-day.jpg',
  earthNight: 'earth-night-city-lights.jpg',
  moon: 'moon-usgs-clementine.jpg',
  jupiter: 'jupiter-nasa.glb',
  saturn: 'saturn-nasa.glb',
});

const tour = (id, title, steps) => Object.freeze({ id, title, steps: Object.freeze(steps.map((step) => Object.freeze(step))) });

export const TOURS = Object.freeze([
  tour('solar-system', 'Journey Through the Solar System', [
    ['sun', 'Start at the Sun', 'Physical mode preserves the sizes and distances of the bodies. Camera travel changes your viewpoint, not their positions.'],
    ['mercury', 'Mercury', 'The position follows the selected astronomical clock. The surface model is a reference asset, not a live image: {mercury}.'],
    ['venus', 'Venus', 'This visual model is not a current cloud observation: {venus}. The illuminated hemisphere faces the Sun.'],
    ['earth', 'Earth', 'The day map and night lights are historical products: {earthDay}; {earthNight}. Earth’s calculated rotation controls the day–night boundary.'],
    ['moon', 'The Moon', 'The surface map: {moon}. Position, orientation and illumination are calculated for the selected time.'],
    ['mars', 'Mars', 'Travel changes the camera while the same astronomical clock continues to control every planet.'],
    ['jupiter', 'Jupiter', 'The cloud texture is a reference map: {jupiter}. It does not show current weather.'],
    ['saturn', 'Saturn', 'The rings are part of the visual model: {saturn}. Their appearance is not a live measurement of ring structure.'],
    ['uranus', 'Uranus', 'The modelled axis and rotation determine this view. The body remains at its calculated distance from the Sun.'],
    ['neptune', 'Neptune', 'Use the optional apparent-position mode to compare positions with light-travel corrections for the selected observer.'],
    ['pluto', 'Pluto', 'The same scale includes this dwarf planet. Additional bodies require an authenticated JPL ephemeris request.'],
  ]),
  tour('cme', 'The Life of a CME', [
    ['sun', 'A catalogued eruption', 'CME entries come from NASA DONKI. Not every event has a usable direction, speed or width. Missing fields remain unavailable.'],
    ['overview', 'Propagation', 'Optional illustrative shells use launch-time direction and constant speed. They are not WSA-Enlil trajectory measurements.', 'events'],
    ['earth', 'Approaching Earth', 'A forecast arrival is an estimate. This view does not infer an impact from an illustrative shell crossing Earth.'],
    ['magnetopause', 'Compare the evidence', 'The Shue boundary uses available L1 pressure and Bz. Timing alone does not establish that a particular CME caused the measured change.', 'comparison'],
  ]),
  tour('shield', "Earth's Magnetic Shield", [
    ['earth', 'Start with the measurements', 'The Solar Wind panel shows available L1 measurements, their units and timestamps. Missing or stale samples are not replaced with invented values.'],
    ['magnetopause', 'The magnetopause', 'The optional Shue 1998 boundary is an empirical model driven by proton dynamic pressure and Bz. Its displayed shape is not a direct measurement.', 'boundary'],
    ['tail', 'The tailward view', 'The boundary extends only over its displayed model domain. This is not a full magnetotail, magnetic-field or reconnection simulation.'],
    ['night', 'Evidence and limits', 'Southward Bz alone is not proof of a severe storm. Use the separate observations and forecasts rather than interpreting geometry as a prediction.'],
  ]),
  tour('aurora', 'Aurora From Space', [
    ['north', 'Northern aurora', 'Available NOAA OVATION forecasts place the curtains. If the selected time has no valid forecast, the aurora layer remains empty.'],
    ['south', 'Southern aurora', 'The opposite hemisphere uses the same forecast product and clock. The curtain geometry is illustrative, not a camera observation.'],
    ['night', 'Light over the night side', 'Colour, altitude and waving motion illustrate auroral emission. They are not individually measured by the OVATION intensity grid.'],
    ['earth', 'Check the time', 'Forecast time, retrieval time and source are shown separately. Historical views use available archived records; missing history is not filled with current forecasts.'],
  ]),
  tour('sun', 'The Real Sun', [
    ['sun', 'Observed versus illustrated', 'The animated surface is illustrative. Open Sun observations to load NASA SDO images for the selected time.', 'observations'],
    ['sun', 'HMI continuum', 'HMI shows the observed visible disk in intensity continuum. Its acquisition time is displayed. The far side is not reconstructed.', 'observations'],
    ['sun', 'Extreme ultraviolet', 'AIA 171, 193 and 304 Å images are false-colour EUV observations, not visible-light photographs. Load a channel to inspect the actual image.', 'observations'],
    ['sun', 'The 3D observation', 'For supported HMI metadata, View observation projects the observed disk onto the Sun at that snapshot time. Earth-centred viewing geometry is approximate.'],
  ]),
  tour('history', 'Historic Geomagnetic Storms', [
    ['earth', 'May 2024 observations', 'The bundled NASA OMNI2 archive supplies hourly measurements and derived geomagnetic indices. The timeline controls both these records and the astronomical scene. Missing samples remain unavailable.', 'history2024'],
    ['magnetopause', 'March 1989 observations', 'NASA OMNI2 provides the available hourly measurements and the Kp index; Dst is not bundled. Many wind samples are missing. The application does not yet contain a validated full plasma or reconnection reconstruction of either storm.', 'history1989'],
    ['north', 'Honest gaps', 'Without an archived OVATION forecast or suitable reconstruction, no historical auroral curtains are shown. Current measurements are not substituted.'],
    ['earth', 'Compare supported records', 'Use Event Explorer and the observation/model comparison for the records actually available. Missing trajectories, forecasts and measurements remain labelled unavailable.', 'comparison'],
  ]),
]);

// Earth views go to the camera as presets; bodies and "overview" as focus targets.
export const EARTH_VIEWS = Object.freeze(['north', 'south', 'night', 'tail', 'magnetopause']);

// A step's text with its `{name}` slots filled from the credits known so far.
export function stepText(text, credits) {
  return text.replace(/\{(\w+)\}/g, (_, name) => (credits.has(name) ? credits.get(name) : 'source record unavailable'));
}

// The tours offered: "history" only while the storm archive holds both storms.
export function offeredTours(archive) {
  const both = stormById(archive, 'may2024') !== null && stormById(archive, 'march1989') !== null;
  return TOURS.filter((t) => t.id !== 'history' || both);
}
