import { startCorvaneBackground } from './corvane-background.js';
startCorvaneBackground();
