// Display constants shared with the space view. They place things on screen
// and carry no physical meaning.
export const EDUCATIONAL_SUN_X = -5.784;
export const EDUCATIONAL_EARTH_X = 4.824;
export const EDUCATIONAL_DISTANCE = EDUCATIONAL_EARTH_X - EDUCATIONAL_SUN_X;

// Scene distance from the Sun of something `au` astronomical units out.
export function educationalCmeRadius(au) {
  return 1.45 + ((au - 0.1) * (EDUCATIONAL_DISTANCE - 1.45)) / 0.9;
}
