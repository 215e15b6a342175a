import { startCorvaneBackground } from './lattice.js';
startCorvaneBackground();
