// Made from the desktop program's feed table (src/core/settings/feeds.hpp) by
// corvane-feed-table-module; the build refuses a copy that differs. Change the
// table there and run: build/src/embedded_pages/corvane-feed-table-module --write
// ui/space/data/feed-table.js
export const feedTable = Object.freeze([
  Object.freeze({"key":"regions","label":"NOAA · daily active solar regions","maxAge":172800,"classification":"OBSERVED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"enlil","label":"NOAA WSA-Enlil · Earth model series","maxAge":7200,"classification":"MODELLED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"mag","label":"NOAA · GSM field","maxAge":600,"classification":"OBSERVED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"wind","label":"NOAA · L1 wind","maxAge":600,"classification":"OBSERVED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"kp","label":"NOAA · estimated Kp","maxAge":600,"classification":"DERIVED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"scales","label":"NOAA · observed G level","maxAge":1800,"classification":"OBSERVED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"forecast","label":"NOAA · Kp forecast","maxAge":21600,"classification":"FORECAST","agesByCheck":true,"replayFresh":false}),
  Object.freeze({"key":"xray","label":"NOAA GOES · X-ray","maxAge":900,"classification":"OBSERVED","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"aurora","label":"NOAA OVATION · forecast","maxAge":3600,"classification":"FORECAST","agesByCheck":false,"replayFresh":false}),
  Object.freeze({"key":"cme","label":"NASA DONKI · catalog / models","maxAge":7200,"classification":"DERIVED","agesByCheck":true,"replayFresh":true}),
  Object.freeze({"key":"flare","label":"NASA DONKI · flares","maxAge":7200,"classification":"OBSERVED","agesByCheck":true,"replayFresh":true}),
  Object.freeze({"key":"models","label":"NASA WSA-ENLIL · model summaries","maxAge":7200,"classification":"MODELLED","agesByCheck":true,"replayFresh":true}),
  Object.freeze({"key":"kp3h","label":"NOAA · estimated three-hour Kp","maxAge":14400,"classification":"DERIVED","agesByCheck":false,"replayFresh":false}),
]);
