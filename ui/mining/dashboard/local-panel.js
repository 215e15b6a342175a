// The miner's own figures and the chart of its hashrate.
import { chartPoints, localFigures } from '../figures.js';

// The local sample of a mining_state, with the worker's stale shares and difficulty, or null.
export const sampleOf = (state) =>
  state.localStats ? { ...state.localStats, stale: state.workerStats?.stale, difficulty: state.workerStats?.difficulty } : null;

// chart: the canvas; history: the ChartHistory it draws; setText(id, text).
// Returns render(state): the figures of the state and the chart.
export function createLocalPanel(chart, history, setText) {
  const context = chart.getContext ? chart.getContext('2d') : null;

  function drawChart() {
    if (!context) return;
    const { width, height } = chart;
    context.clearRect(0, 0, width, height);
    const points = chartPoints(history.hashrates, width, height);
    if (!points.length) return;
    context.beginPath();
    points.forEach((p, i) => (i ? context.lineTo(p.x, p.y) : context.moveTo(p.x, p.y)));
    context.strokeStyle = '#67e2ed';
    context.lineWidth = 2;
    context.stroke();
  }

  return function render(state) {
    const figures = localFigures(sampleOf(state), history);
    setText('job-state', figures.jobState);
    setText('hashrate', figures.hashrate);
    setText('average', figures.average);
    setText('shares', figures.shares);
    setText('difficulty', figures.difficulty);
    drawChart();
  };
}
