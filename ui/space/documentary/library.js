// The documentary's editorial content: eight subjects of eight chapters, two
// stories and six facts each, every item tied to a public reference page. The
// texts are written, never generated from live data.
import { extraFacts } from './facts.js';

// The reference pages, one per topic. These addresses are the page's settings.
export const references = Object.freeze({
  phases: 'https://science.nasa.gov/moon/moon-phases/',
  distance: 'https://science.nasa.gov/solar-system/cosmic-distances/',
  halo: 'https://blogs.nasa.gov/solarcycle25/',
  sun: 'https://science.nasa.gov/sun/facts/',
  flare: 'https://science.nasa.gov/sun/solar-storms-and-flares/',
  cme: 'https://www.swpc.noaa.gov/phenomena/coronal-mass-ejections',
  aurora: 'https://science.nasa.gov/sun/auroras/',
  storm: 'https://www.swpc.noaa.gov/phenomena/geomagnetic-storms',
  holes: 'https://www.swpc.noaa.gov/phenomena/coronal-holes',
  moon: 'https://science.nasa.gov/moon/facts/',
  exploration: 'https://science.nasa.gov/moon/exploration/',
  jupiter: 'https://science.nasa.gov/jupiter/facts/',
  saturn: 'https://science.nasa.gov/saturn/facts/',
  parker: 'https://science.nasa.gov/mission/parker-solar-probe/',
  history: 'https://www.spaceweather.gc.ca/tech/se-chr-en.php',
  stereo: 'https://svs.gsfc.nasa.gov/11095',
  heliosphere: 'https://science.nasa.gov/heliophysics/',
});

const SCIENCE = 'SCIENTIFIC EXPLANATION';
const HISTORY = 'HISTORICAL EVENT';
const FACT = 'DID YOU KNOW?';

function link(key) {
  if (!Object.hasOwn(references, key)) throw new Error(`unknown reference ${key}`);
  return references[key];
}
const item = (title, reference, body, text, kind = SCIENCE) => Object.freeze({ title, text, source: link(reference), body, kind });
const story = (title, reference, body, text) => item(title, reference, body, text, HISTORY);

// Chapters that more than one subject tells.
const sun = {
  star: item('A star, not a flame', 'sun', 'sun', 'The Sun is a sphere of hot plasma held together by its own gravity and powered by nuclear fusion in its core, not a fire burning fuel. The granulated surface and glow in this scene are an illustration; they are not a live image of today’s Sun.'),
  atmosphere: item('A magnetic atmosphere', 'heliosphere', 'sun', 'Spacecraft observe loops, streamers and filaments that trace magnetic fields threading the Sun’s outer atmosphere. The loops drawn here are decorative and follow no measured field line, so they do not show where the real field lies at this moment.'),
  journeys: item('Light and matter take different journeys', 'flare', 'sun', 'Light from a flare reaches Earth in about eight minutes, while an ejected plasma cloud usually needs one to several days. Observed X-ray brightness and a modelled cloud are different kinds of evidence, and this scene does not claim that one follows from the other.'),
  puzzle: item('An unexpected temperature puzzle', 'sun', 'sun', 'Instruments measure a corona of more than a million degrees above a visible surface of about 5,500 °C. Several heating mechanisms are studied with models, and this animation does not show which of them is at work.'),
  colours: item('Reading colours carefully', 'heliosphere', 'sun', 'Solar telescopes record narrow bands of wavelengths that are shown in false colour, each band picking out plasma of a certain temperature. The colours of this scene are chosen for display; they are not a thermometer and match no single instrument.'),
  corona: story('A spacecraft enters the corona', 'parker', 'sun', 'In 2021 the Parker Solar Probe became the first spacecraft to fly through the Sun’s corona, sampling its particles and fields directly. Its measurements are local samples along one path; the corona drawn here is an illustration, not a map of those data.'),
  next: item('What comes next?', 'flare', 'sun', 'Bright or complex activity deserves attention, but it does not supply a precise eruption forecast. Watch for time-stamped observations and separately issued analyses rather than judging the severity of an event from this artistic glow.'),
  instruments: item('One star, many instruments', 'heliosphere', 'sun', 'Observatories in space and on the ground watch the Sun in visible light, ultraviolet, X-rays and radio at the same time. This scene combines a few of those observations with illustration and does not replace the original data or their uncertainties.'),
};
const sunStories = [
  story('Inside the corona', 'parker', 'sun', 'During its close passes the Parker Solar Probe crossed the boundary where the solar wind breaks free of the Sun’s magnetic grip. Its instruments recorded that crossing in place; the scene can only illustrate the region and does not reproduce the probe’s path.'),
  story('A storm seen elsewhere', 'stereo', 'sun', 'In July 2012 the STEREO-A spacecraft observed a very fast coronal mass ejection that left the Sun away from Earth. Models later estimated what it might have done had it been aimed at Earth, but that is a modelled scenario, not an observed impact.'),
];

const earth = {
  boundary: item('An invisible boundary', 'storm', 'earth', 'Earth’s magnetic field carves out a region of space, the magnetosphere, that deflects most of the solar wind. Spacecraft have crossed its boundary many times; the surface drawn here is a simple empirical model, not a measured shape.'),
  wind: item('The wind pushes back', 'heliosphere', 'earth', 'The pressure of the solar wind pushes the dayside boundary closer to Earth when the wind is dense or fast. The scene computes that compression from L1 measurements with an empirical formula, so the result is a modelled estimate rather than an observation of the boundary.'),
  orientation: item('Orientation can matter more than speed', 'storm', 'earth', 'When the magnetic field carried by the solar wind points southward, it can connect with Earth’s field and pass on energy more efficiently. The Bz value shown is measured upstream at L1, and this chapter does not predict the strength of a storm from it.'),
  glow: item('A glow above the weather', 'aurora', 'earth', 'Auroras form roughly 100 to 300 km above the ground, far above the clouds, when energetic particles strike atoms and molecules of the upper atmosphere. The curtains here are placed by a forecast model and drawn as an illustration; they are not photographs of auroras.'),
  technology: item('Technology is part of the story', 'storm', 'earth', 'Strong geomagnetic activity can disturb satellites, radio communication, navigation signals and power grids. Operators watch observations and forecasts for that reason, and this scene does not assess the risk to any particular system.'),
  quebec: story('Québec, March 1989', 'history', 'earth', 'A major geomagnetic storm contributed to a nine-hour blackout in Québec. This historical example shows why operators monitor magnetic disturbances, without implying that every storm repeats the same outcome.'),
  forecast: item('From forecast to observation', 'cme', 'earth', 'A forecast of a CME arrival is a model result with an uncertainty of hours, published before anything reaches Earth. Only later measurements near Earth can confirm an arrival, so a countdown in this scene is not evidence that an impact happened.'),
  next: item('Where to look next', 'storm', 'earth', 'The NOAA G scale, solar-wind measurements and official forecasts are the places to follow current conditions. This documentary explains them in general terms and is not a warning service.'),
};
const earthStories = [
  story('Telegraphs in 1859', 'history', 'earth', 'In September 1859 a great geomagnetic storm disturbed telegraph lines, and auroras were reported far from the poles. These accounts are observations of that era; the scene does not reconstruct the event.'),
  story('A power-grid lesson', 'history', 'earth', 'Geomagnetic storms induce currents in long conductors such as power lines, and grid operators have learned to prepare for them. This story describes that general lesson and does not imply that any current storm threatens a grid.'),
];

// Subjects in the order the director lists them.
const subjects = {
  sun: {
    body: 'sun',
    name: 'The living Sun',
    chapters: [sun.star, sun.atmosphere, sun.journeys, sun.puzzle, sun.colours, sun.corona, sun.next, sun.instruments],
    stories: sunStories,
    plain: ['A solar flare and a CME are different phenomena. Light arrives before an ejected plasma cloud.', 'The corona extends far beyond the bright solar disk. Its heat is not explained by simply being closer to the core.'],
  },
  earth: {
    body: 'earth',
    name: 'Earth’s magnetic environment',
    chapters: [earth.boundary, earth.wind, earth.orientation, earth.glow, earth.technology, earth.quebec, earth.forecast, earth.next],
    stories: earthStories,
    plain: ['The nightside magnetic tail can store and release energy. Earth’s magnetic environment is not a rigid shell.', 'A modelled arrival time is a forecast. A countdown reaching zero is not an observation.'],
  },
  moon: {
    body: 'moon',
    name: 'The Moon: a record in sunlight',
    chapters: [
      item('A world lit from outside', 'moon', 'moon', 'The Moon makes no light of its own; it reflects sunlight from a dark, dusty surface. The lit side in this scene is calculated from the positions of the Sun and the Moon, while its brightness and colours are illustrative.'),
      item('The same face, a turning world', 'moon', 'moon', 'The Moon turns once on its axis for each orbit, so nearly the same hemisphere always faces Earth. The orientation shown follows that rule and does not model the small wobble known as libration.'),
      item('An archive of impacts', 'moon', 'moon', 'Craters keep billions of years of impacts because the Moon has almost no air, water or moving plates to erase them. The surface here comes from a NASA map, but its relief and shading are simplified for illustration.'),
      item('Dark plains', 'moon', 'moon', 'The dark patches called maria are plains of ancient basalt lava that flooded large impact basins. Their outlines come from orbital mapping; the scene shows them as a texture, not as measured height or composition.'),
      story('A journey in 1969', 'exploration', 'moon', 'In July 1969 Apollo 11 landed two astronauts on the Moon, and they returned with samples and photographs. The Moon in this scene is a modern map on a sphere and does not show landing sites or the mission’s path.'),
      story('Robots came first', 'exploration', 'moon', 'Before any crew landed, robotic spacecraft photographed the Moon, tested its surface and mapped landing areas. This chapter summarises that history and does not claim that the map used here comes from those early missions.'),
      item('A phase is geometry', 'moon', 'moon', 'A lunar phase is the part of the sunlit half that we see from Earth, and it changes as the Moon moves along its orbit. The phase in this scene is calculated for the selected time, while the Moon’s distance from Earth is compressed for display.'),
      item('What this scene can tell you', 'moon', 'moon', 'Here the Moon’s position, phase and orientation are calculated, and its surface is a real map. Its size and distance are not to scale, so its apparent closeness to Earth or the Sun means nothing physically.'),
    ],
    stories: [
      story('A soft landing', 'exploration', 'moon', 'In 1966 the robotic landers Luna 9 and Surveyor 1 showed that the lunar surface could carry a spacecraft. Their pictures were observations of one spot each, and this scene does not mark where they landed.'),
      story('Samples from another world', 'exploration', 'moon', 'Crewed and robotic missions brought lunar rock and soil back to laboratories on Earth. Those samples are measured directly there, while the Moon shown here is only a map and says nothing about its composition.'),
    ],
    plain: ['The far side of the Moon is not permanently dark. It receives sunlight too.', 'The Moon rotates once per orbit; synchronous rotation keeps roughly the same face towards Earth.'],
  },
  cme: {
    body: 'sun',
    name: 'A CME’s uncertain journey',
    chapters: [
      item('A cloud carrying a field', 'cme', 'sun', 'A coronal mass ejection is a large cloud of solar plasma with its own magnetic field, observed leaving the Sun by coronagraphs. The cloud in this scene is an illustrative cone built from catalogue values, not an image of the real ejection.'),
      item('Why direction matters', 'cme', 'sun', 'Whether a CME reaches Earth depends on its direction and width as well as on its speed. The catalogue direction is an analysis of coronagraph images, and the animation does not prove that a cloud hits or misses Earth.'),
      sun.journeys,
      sun.puzzle,
      earth.orientation,
      earth.glow,
      earth.technology,
      sunStories[1],
    ],
    stories: sunStories,
    plain: ['An eruption can look dramatic and still miss Earth. Geometry is essential.', 'A revised launch speed changes an illustrative cloud, but does not turn it into a measured trajectory.'],
  },
  aurora: {
    body: 'earth',
    name: 'The upper atmosphere lights up',
    chapters: [
      item('Light from atoms', 'aurora', 'earth', 'Auroral colours come from oxygen and nitrogen in the upper atmosphere, excited by incoming particles that make them emit light. The colours drawn here follow typical emission heights; they are illustrative and not measured for tonight.'),
      item('Ovals around the poles', 'aurora', 'earth', 'Auroras usually appear in ovals around the magnetic poles that widen towards lower latitudes during strong activity. The oval in this scene follows the NOAA OVATION forecast model and is not a report of auroras seen from the ground.'),
      earth.wind,
      earth.orientation,
      earth.technology,
      earth.quebec,
      earth.forecast,
      earth.next,
    ],
    stories: earthStories,
    plain: ['Oxygen can contribute both green and red auroral light. Colour alone does not identify storm strength.', 'Auroral forecasts and ground visibility differ: clouds, daylight and location still matter.'],
  },
  holes: {
    body: 'sun',
    name: 'Dark openings in the corona',
    chapters: [
      item('Dark does not mean empty', 'holes', 'sun', 'Coronal holes look dark in ultraviolet images because their plasma is cooler and thinner than its surroundings. They are still full of outflowing plasma, and the dark region drawn here displays an analysis rather than a photograph.'),
      item('A boundary inferred from images', 'holes', 'sun', 'The outline of a coronal hole is found by analysing images, and different methods draw somewhat different boundaries. The contour shown is one such analysis result and does not claim an exact edge.'),
      item('The visible hemisphere', 'holes', 'sun', 'Observatories near Earth see only the half of the Sun that faces us. Holes on the far side stay unknown until rotation brings them into view, so the scene does not show them.'),
      sun.puzzle,
      sun.colours,
      sun.corona,
      sun.next,
      item('Connection, not certainty', 'holes', 'sun', 'Fast solar wind from a coronal hole can reach Earth a few days after the hole faces us and can raise geomagnetic activity. That link is a tendency described by models and experience, so a hole in this scene is not a storm forecast.'),
    ],
    stories: sunStories,
    plain: ['Coronal holes are not holes through the Sun. They are regions of its atmosphere.', 'A rotating old contour and a fresh observed contour carry different kinds of evidence.'],
  },
  jupiter: {
    body: 'jupiter',
    name: 'Jupiter: a giant in motion',
    chapters: [
      item('A world without a solid surface', 'jupiter', 'jupiter', 'Jupiter is a gas giant made mostly of hydrogen and helium, with no solid ground beneath its clouds. The sphere in this scene is a visual model with a texture, not a view of the planet at this moment.'),
      item('Belts and zones', 'jupiter', 'jupiter', 'The bands across Jupiter are alternating belts and zones of clouds carried by strong east–west winds. Spacecraft and telescopes observe them changing over time, while the texture here is a fixed illustration.'),
      item('A long-lived storm', 'jupiter', 'jupiter', 'The Great Red Spot is a giant storm that has been observed for more than a century and is slowly shrinking. Its size and colour in this scene are illustrative and do not follow current measurements.'),
      item('A magnetic giant', 'jupiter', 'jupiter', 'Jupiter has the strongest planetary magnetic field in the solar system and a vast magnetosphere. The scene does not draw that field; this chapter describes what spacecraft have measured.'),
      item('A system of worlds', 'jupiter', 'jupiter', 'Jupiter has dozens of known moons, among them the four large moons discovered in 1610. This scene places the planet from an ephemeris and does not show every moon or its orbit.'),
      story('Unexpected rings', 'jupiter', 'jupiter', 'In 1979 Voyager 1 revealed a faint ring system around Jupiter. Those images were observations from a flyby, and the scene does not reproduce the rings’ structure.'),
      item('A different perspective', 'jupiter', 'jupiter', 'Seen from a spacecraft or from Earth, Jupiter shows different phases and details depending on the viewing angle. The camera here moves freely for illustration and does not give the view of any real telescope.'),
      item('A calculated view', 'jupiter', 'jupiter', 'Jupiter’s position in this scene is calculated from a published ephemeris for the selected time. Its appearance is a visual model, so only the position is meant as data, not the detailed look.'),
    ],
    stories: [
      story('Voyager’s discovery', 'jupiter', 'jupiter', 'When Voyager 1 passed Jupiter in 1979 it discovered active volcanoes on the moon Io as well as the planet’s faint rings. These were observations from one flyby, and the scene does not show Io’s volcanoes.'),
      story('A new way to see a giant', 'jupiter', 'jupiter', 'Since 2016 the Juno spacecraft has orbited over Jupiter’s poles, measuring its gravity, magnetic field and deep atmosphere. Its data are measurements along its orbit, and the planet drawn here is an illustration, not a Juno image.'),
    ],
    plain: ['Jupiter has rings, although they are much fainter than Saturn’s.', 'Jupiter’s cloud bands are atmospheric structures, not stripes on a solid surface.'],
  },
  saturn: {
    body: 'saturn',
    name: 'Saturn: light through the rings',
    chapters: [
      item('A disk made of particles', 'saturn', 'saturn', 'Saturn’s rings are made of countless pieces of water ice and rock, from grains of dust to boulders. The rings drawn here are a smooth illustration and do not resolve individual particles.'),
      item('Angle changes the scene', 'saturn', 'saturn', 'Saturn’s rings appear wide open or nearly edge-on depending on where Earth and Saturn are in their orbits. The viewing angle here comes from calculated positions, while the ring texture is illustrative.'),
      item('A giant atmosphere', 'saturn', 'saturn', 'Like Jupiter, Saturn is a gas giant of hydrogen and helium, with bands and storms in its upper atmosphere. The colours in this scene are a texture and do not show current weather on Saturn.'),
      item('Gaps are part of the structure', 'saturn', 'saturn', 'The rings contain gaps and divisions, some of them cleared by the gravity of small moons. Spacecraft mapped these structures in detail, and the scene shows them only in simplified form.'),
      item('Light and shadow', 'saturn', 'saturn', 'The rings cast shadows on Saturn and the planet shadows the rings, as sunlight strikes them from changing angles. Lighting in this scene is computed simply and does not model how light scatters among the ring particles.'),
      story('Cassini’s perspective', 'saturn', 'saturn', 'From 2004 to 2017 the Cassini spacecraft orbited Saturn and studied its rings, moons and atmosphere. Its images and measurements are observations; the scene is a visual model, not a Cassini picture.'),
      item('A slow year', 'saturn', 'saturn', 'Saturn takes about 29 Earth years to orbit the Sun, so each of its seasons lasts several years. The position shown is calculated for the selected time and does not show seasonal changes in its atmosphere.'),
      item('What is live here?', 'saturn', 'saturn', 'Nothing about Saturn in this scene is a live observation. Its position is calculated from an ephemeris, and its look is a model meant to help orientation.'),
    ],
    stories: [
      story('A prolonged visit', 'saturn', 'saturn', 'Cassini spent thirteen years in orbit and ended its mission in 2017 with dives between the planet and its rings. Those measurements were made in place, and this scene does not show the spacecraft’s path.'),
      story('Voyager at Saturn', 'saturn', 'saturn', 'Voyager 1 and 2 flew past Saturn in 1980 and 1981 and revealed detailed ring structure and new moons. These were brief flyby observations, and the planet drawn here is not based on their images.'),
    ],
    plain: ['A change in viewing angle can transform Saturn’s rings from a broad disk to a thin line.', 'The particles in Saturn’s rings orbit individually. The rings are not a rigid plate.'],
  },
};

// Each subject's facts: its four additional facts, then its two plain facts.
function assemble(key, subject) {
  const own = (Object.hasOwn(extraFacts, key) ? extraFacts[key] : []).map((f) => item(f.title, f.reference, subject.body, f.text, FACT));
  const reference = key === 'earth' ? 'storm' : key;
  const plain = subject.plain.map((text, i) => item(`${subject.name} · ${i + 1}`, reference, subject.body, text, FACT));
  return Object.freeze({
    body: subject.body,
    name: subject.name,
    chapters: Object.freeze(subject.chapters),
    facts: Object.freeze([...own, ...plain]),
    stories: Object.freeze(subject.stories),
  });
}

export const library = Object.freeze(Object.fromEntries(Object.entries(subjects).map(([key, subject]) => [key, assemble(key, subject)])));

// Seconds a text stays on screen; major texts (long presentations) stay longer.
export function readingSeconds(text, major = false) {
  const words = String(text ?? '').split(/\s+/).filter(Boolean).length;
  return Math.min(70, Math.max(major ? 27 : 18, 8 + words / 2.4));
}

const cycle = (rotation, length) => {
  const r = Number.isFinite(rotation) ? Math.floor(rotation) : 0;
  return ((r % length) + length) % length;
};

// The chapters of one presentation: a single fact, or the eight chapters with
// a story in the seventh place, each timed as a major text.
export function presentation(subject, { long = false, rotation = 0 } = {}) {
  const book = typeof subject === 'string' && Object.hasOwn(library, subject) ? library[subject] : library.earth;
  if (!long) return [{ ...book.facts[cycle(rotation, book.facts.length)] }];
  const chapters = book.chapters.map((c) => ({ ...c }));
  chapters[6] = { ...book.stories[cycle(rotation, book.stories.length)] };
  for (const c of chapters) c.duration = readingSeconds(c.text, true);
  return chapters;
}
