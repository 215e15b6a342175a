// The astronomy frame of the Sun–Earth scene and the two flare readers.
// The frame is the ecliptic of date turned about its pole so +X points away from the Sun.
import * as Astronomy from '../../vendor/astronomy.js';

const { Body } = Astronomy;
// Scene units per AU of lunar distance: the mean distance 0.00256956 AU is drawn 2.6 units out.
const MOON_SCALE = 2.6 / 0.00256956;

// The turn from the ecliptic of date into the Sun-fixed frame at a library time.
export function sunFixedTurn(time) {
  const sun = Astronomy.Ecliptic(Astronomy.GeoVector(Body.Sun, time, true)).vec;
  const length = Math.hypot(sun.x, sun.y) || 1;
  const rx = -sun.x / length;
  const ry = -sun.y / length;
  return (v) => ({ x: v.x * rx + v.y * ry, y: v.z, z: v.x * ry - v.y * rx });
}

export function astronomy(date = new Date()) {
  const time = Astronomy.MakeTime(date);
  const turn = sunFixedTurn(time);
  const g = Astronomy.SiderealTime(time) * 15 * Math.PI / 180;
  const eqdToEct = Astronomy.Rotation_EQD_ECT(time);
  const eqjToEct = Astronomy.Rotation_EQJ_ECT(time);
  const ofDate = ([x, y, z], rotation) => turn(Astronomy.RotateVector(rotation, new Astronomy.Vector(x, y, z, time)));
  const earthBasis = [
    ofDate([Math.cos(g), Math.sin(g), 0], eqdToEct),
    ofDate([0, 0, 1], eqdToEct),
    ofDate([Math.sin(g), -Math.cos(g), 0], eqdToEct),
  ];
  const moon = Astronomy.EclipticGeoMoon(time);
  const lon = moon.lon * Math.PI / 180;
  const lat = moon.lat * Math.PI / 180;
  const moonDirection = turn({ x: Math.cos(lat) * Math.cos(lon), y: Math.cos(lat) * Math.sin(lon), z: Math.sin(lat) });
  const north = Astronomy.RotationAxis(Body.Sun, time).north;
  return {
    earthBasis,
    moonDirection,
    moonDistance: MOON_SCALE * moon.dist,
    moonFraction: Astronomy.Illumination(Body.Moon, time).phase_fraction,
    moonPhase: Astronomy.MoonPhase(time),
    sunNorth: ofDate([north.x, north.y, north.z], eqjToEct),
    date: time.date.toISOString(),
  };
}

const FLARE_CLASS = /^([ABCMX])(\d+(?:\.\d+)?)$/;
const FLARE_BASE = { A: 1e-8, B: 1e-7, C: 1e-6, M: 1e-5, X: 1e-4 };

export function flareStrength(text) {
  const match = typeof text === 'string' ? FLARE_CLASS.exec(text) : null;
  if (!match) return null;
  const flux = Number(match[2]) * FLARE_BASE[match[1]];
  return Math.min(1, Math.max(0.08, (Math.log10(flux) + 8) / 5));
}

const FLARE_LOCATION = /^([NS])(\d{1,2})([EW])(\d{1,2})$/;

export function flareLocation(text) {
  const match = typeof text === 'string' ? FLARE_LOCATION.exec(text) : null;
  if (!match) return null;
  const latitude = Number(match[2]);
  const longitude = Number(match[4]);
  if (latitude > 90 || longitude > 90) return null;
  const rad = Math.PI / 180;
  return {
    latitude: (match[1] === 'N' ? 1 : -1) * latitude * rad,
    longitude: (match[3] === 'W' ? 1 : -1) * longitude * rad,
  };
}
