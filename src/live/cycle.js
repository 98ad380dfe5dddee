// The selected sample's stored cycle: every 16-bit point the bank holds,
// and the two the sampler reads past the cycle's end, after the dashed line.
import { linearScale } from "./scales.js";

const cycleBox = { width: 640, height: 280, left: 50, right: 14, top: 12, bottom: 24 };

// The trace's points: each point where there are fewer than two a pixel;
// otherwise the lowest and the highest point of each pixel's column, which
// draw the same picture as all of them at a fraction of the cost (a cycle
// of a third of a hertz is 131,072 points).
function traceOf(p, x, y, columns) {
  let line = "";
  if (p.length <= 2 * columns) {
    for (let i = 0; i < p.length; ++i) line += x(i).toFixed(2) + "," + y(p[i]).toFixed(2) + " ";
    return line;
  }
  const perColumn = p.length / columns;
  for (let c = 0; c < columns; ++c) {
    const from = Math.floor(c * perColumn);
    const to = Math.min(p.length, Math.floor((c + 1) * perColumn));
    let low = from, high = from;
    for (let i = from + 1; i < to; ++i) {
      if (p[i] < p[low]) low = i;
      if (p[i] > p[high]) high = i;
    }
    // In the order they come, so that the line runs on as the wave does.
    for (const i of low < high ? [low, high] : [high, low]) line += x(i).toFixed(2) + "," + y(p[i]).toFixed(2) + " ";
  }
  return line;
}

export function showCycle(sample) {
  const svg = document.getElementById("cycle");
  document.getElementById("cycle-sample").textContent = sample ? sample.name : "—";
  // A cycle of millions of points comes without them: its length is shown.
  const p = sample && sample.points ? sample.points : [];
  const stored = Math.max(0, p.length - 2);
  const period = sample && Number.isFinite(sample.period) ? ", period " + sample.period.toFixed(3) : "";
  document.getElementById("cycle-length").textContent = !sample ? ""
      : p.length > 0 ? "(" + stored + " points" + period + ")"
      : "(too many points to draw" + period + ")";
  const b = cycleBox;
  const x = linearScale(0, Math.max(1, p.length - 1), b.left, b.width - b.right);
  const y = linearScale(-32768, 32767, b.height - b.bottom, b.top);
  let out = "";
  for (const v of [-32768, -16384, 0, 16384, 32767]) {
    out += '<line class="' + (v === 0 ? "zero" : "grid") + '" x1="' + b.left + '" x2="' + (b.width - b.right) +
        '" y1="' + y(v) + '" y2="' + y(v) + '"/><text class="tick" x="' + (b.left - 4) + '" y="' +
        (y(v) + 4) + '" text-anchor="end">' + v + "</text>";
  }
  if (p.length > 0) {
    out += '<line class="cycle-end" x1="' + x(stored) + '" x2="' + x(stored) + '" y1="' + b.top + '" y2="' +
        (b.height - b.bottom) + '"/><polyline id="trace" points="' + traceOf(p, x, y, b.width - b.left - b.right) + '"/>' +
        '<text class="axis" x="' + (b.width - b.right) + '" y="' + (b.height - 6) +
        '" text-anchor="end">point</text>';
  }
  svg.innerHTML = out;
  svg.dataset.points = String(p.length);
}
