// The documentary's additional short facts: four per subject, each with the
// key of the reference page it leans on (the links are in documentary-library.js).
const fact = (title, reference, text) => Object.freeze({ title, reference, text });

export const extraFacts = Object.freeze({
  sun: Object.freeze([
    fact('A star that twists', 'sun', 'The Sun turns faster at its equator, about once in 25 days, than near its poles, where a turn takes more than 30 days. This difference is measured from tracked surface features; the Sun in this scene does not show it.'),
    fact('Hotter above the surface', 'sun', 'The corona is hundreds of times hotter than the visible surface beneath it. Measurements show the contrast clearly, while its cause is still studied with models and is not shown here.'),
    fact('Eight minutes from a star', 'distance', 'Sunlight takes about eight minutes and twenty seconds to cross the average distance to Earth. The distance in this educational scene is compressed, so the gap you see is not to scale.'),
    fact('A bubble around our worlds', 'sun', 'The solar wind blows a vast bubble, the heliosphere, that reaches far beyond the planets. The Voyager probes measured its edge where they crossed it; this scene does not draw that boundary.'),
  ]),
  moon: Object.freeze([
    fact('Not a dark side', 'moon', 'Every part of the Moon has day and night in turn, including the side never seen from Earth. The far side is hidden from us, not unlit, and the lighting here is calculated rather than observed.'),
    fact('A month-long sunrise cycle', 'phases', 'A full cycle of lunar phases takes about 29 and a half days. The phase in this scene is calculated for the selected time rather than taken from an image.'),
    fact('Seas made of ancient lava', 'moon', 'The dark lunar seas are not water but lava flows that solidified billions of years ago. Their shapes here come from a map texture, not from a live image.'),
    fact('A very light step', 'moon', 'Gravity on the Moon is about one sixth of gravity on Earth. Astronauts felt it with every step, but this scene does not simulate it.'),
  ]),
  earth: Object.freeze([
    fact('A magnetic gate', 'storm', 'A southward magnetic field in the solar wind can open a path for its energy into Earth’s magnetosphere. The Bz value shown is a sample measured at L1; it is not a forecast for the hours ahead.'),
    fact('Space weather reaches power lines', 'storm', 'Rapid changes of Earth’s magnetic field can induce currents in long power lines. This is a documented effect, but the scene does not estimate currents anywhere.'),
    fact('The atmosphere reaches higher', 'storm', 'During geomagnetic storms the upper atmosphere heats and expands, which adds drag on satellites in low orbits. The scene models neither the atmosphere nor any satellite orbit.'),
    fact('Navigation through a changing sky', 'storm', 'Disturbances in the ionosphere can degrade satellite navigation signals. This fact describes a known effect and does not report the accuracy of any receiver today.'),
  ]),
  aurora: Object.freeze([
    fact('One element, two colours', 'aurora', 'Oxygen gives off green light lower down and red light higher up in the atmosphere. The colours in this scene follow that pattern for illustration; they are not measured spectra.'),
    fact('Nitrogen adds the purples', 'aurora', 'Nitrogen adds blue and purple tones, often along the lower edge of bright auroral curtains. The violet edge drawn here is an illustration, not a measurement.'),
    fact('Lights at both ends of Earth', 'aurora', 'Auroras occur around both magnetic poles, as the northern and the southern lights. The forecast model covers both hemispheres, and the scene shows them as modelled curtains, not observed ones.'),
    fact('An expanding invitation', 'aurora', 'During strong storms the auroral oval can expand far towards the equator. A forecast of that expansion is a model result; whether auroras can be seen still depends on clouds, darkness and location.'),
  ]),
  cme: Object.freeze([
    fact('Billions of tonnes in motion', 'cme', 'A large coronal mass ejection can carry billions of tonnes of plasma into space. Such masses are estimated from coronagraph images, and the illustrative cloud here has no measured mass.'),
    fact('Not every eruption takes the same time', 'cme', 'A CME can reach Earth’s distance in less than a day or take several days, depending on its speed and the wind it travels through. Arrival times are model forecasts with uncertainties, and the animation is not one of them.'),
    fact('A shock ahead of the cloud', 'cme', 'A fast CME can drive a shock wave ahead of it through the solar wind. Spacecraft detect such shocks as they pass, and this scene does not draw them.'),
    fact('A halo is a viewing clue', 'halo', 'A CME that appears to surround the Sun in coronagraph images, called a halo, travels roughly towards or away from the observer. The halo shape alone does not tell whether the cloud will reach Earth.'),
  ]),
  holes: Object.freeze([
    fact('Dark, but not empty', 'holes', 'Coronal holes look dark because their plasma is thinner and cooler, not because nothing is there. Ultraviolet images observe that contrast; the dark patch in this scene is a drawn analysis.'),
    fact('An escape route for the wind', 'holes', 'Open magnetic field lines in coronal holes let fast solar wind stream into space. This is an established model, and the scene does not trace individual field lines.'),
    fact('A pattern that can return', 'holes', 'A long-lived coronal hole can face Earth again after one solar rotation of about 27 days. That recurrence is observed often, but it is a tendency rather than a promise.'),
    fact('A stream catches another', 'holes', 'Fast wind from a coronal hole can overtake slower wind ahead of it and form a compressed region. Spacecraft observe such regions near Earth, but the scene does not model them.'),
  ]),
  jupiter: Object.freeze([
    fact('A day shorter than a night', 'jupiter', 'Jupiter spins once in just under ten hours, the shortest day of any planet in the solar system. That rotation is measured, but the planet in this scene does not turn at its real rate.'),
    fact('A dozen years around the Sun', 'jupiter', 'Jupiter needs about twelve Earth years to complete one orbit. Its position in this scene is calculated for the selected time, not observed.'),
    fact('The giant has rings too', 'jupiter', 'Jupiter’s thin rings consist mostly of fine dust knocked off small inner moons. Spacecraft observed them, and this scene does not draw them.'),
    fact('A storm larger than Earth', 'jupiter', 'The Great Red Spot is wider than Earth, although it has shrunk over the past century. Its size in this scene is illustrative and not a current measurement.'),
  ]),
  saturn: Object.freeze([
    fact('A world lighter than water', 'saturn', 'Saturn’s average density is lower than that of water. This is calculated from its measured mass and size; it is not something the scene can show.'),
    fact('Countless separate orbits', 'saturn', 'Each particle of Saturn’s rings follows its own orbit around the planet. The smooth rings drawn here are an illustration and do not move particle by particle.'),
    fact('A year that lasts a generation', 'saturn', 'One orbit of Saturn takes about 29 Earth years. The scene calculates its position for the selected time and does not show its seasons.'),
    fact('A six-sided polar pattern', 'saturn', 'A six-sided jet stream circles Saturn’s north pole, observed by Voyager and Cassini. The texture in this scene does not include it.'),
  ]),
});
