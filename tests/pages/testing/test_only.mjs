// The mark a fixture carries when only a test may show it (markup-injection
// texts, placeholder notices): `make screenshots` refuses a picture whose page
// holds it. The mark is kept in scripts/screenshots.json, beside the steps.
import { readFileSync } from 'node:fs';

export const TEST_ONLY = JSON.parse(readFileSync(new URL('../../../scripts/screenshots.json', import.meta.url), 'utf8')).testOnlyMarker;

// `text` marked as a test-only fixture.
export const testOnly = (text) => `${text} ${TEST_ONLY}`;
