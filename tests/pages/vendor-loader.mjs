// Registered before the page tests: the pages import their libraries from
// ui/vendor/, which the build fills from node_modules; node reads them
// from node_modules directly, so the tests need no build.
import { register } from 'node:module';

register('./vendor-hooks.mjs', import.meta.url);
