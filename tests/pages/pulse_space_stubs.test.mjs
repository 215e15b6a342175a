// The space view's modules that are still stand-ins: exactly the exports and
// members the globe drives, and inert. Each block goes with its stand-in;
// every space module is built now, so none is left.
import test from 'node:test';

test('no space-view stand-in is left', () => {});
