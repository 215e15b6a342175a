// The documentary's additional short facts: four per subject, each with the
// key of the reference page it leans on (the links are in library.js); the
// texts are the data of facts.json.
import facts from './facts.json' with { type: 'json' };

export const extraFacts = Object.freeze(
  Object.fromEntries(Object.entries(facts).map(([key, list]) => [key, Object.freeze(list.map((f) => Object.freeze({ title: f.title, reference: f.reference, text: f.text })))])),
);
