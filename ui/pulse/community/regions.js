// English names of region codes from outside. A malformed code never throws:
// its name is the code itself.
let names = null;

export function regionName(code, known = null) {
  if (typeof code !== 'string' || code === '') return '';
  const fromMap = known instanceof Map ? known.get(code) : undefined;
  if (fromMap && typeof fromMap.name === 'string') return fromMap.name;
  try {
    names ??= new Intl.DisplayNames(['en'], { type: 'region' });
    return names.of(code) ?? code;
  } catch {
    return code;
  }
}
