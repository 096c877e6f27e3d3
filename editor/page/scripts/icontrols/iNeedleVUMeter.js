// A drawn needle meter over a scale of dB ticks, the first and last tick being its range.
class iNeedleVUMeter extends iControl {
  constructor(id, ticks, messageId) {
    super(id);
    this._receiveMessage = Number(messageId);
    this._ticks = iNeedleVUMeter.parseTicks(ticks);
    this._minVal = this._ticks[0];
    this._maxVal = this._ticks[this._ticks.length - 1];
    this._value = 0;

    const svgNs = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(svgNs, "svg");
    svg.setAttribute("viewBox", "0 0 400 220");
    svg.setAttribute("preserveAspectRatio", "xMidYMid meet");
    svg.setAttribute("fill", "none");
    this._scale = document.createElementNS(svgNs, "g");
    this._scale.setAttribute("transform", "translate(60, 50) scale(0.7, 1)");
    this._needle = document.createElementNS(svgNs, "g");
    const line = document.createElementNS(svgNs, "line");
    for (const [name, value] of [["x1", 0], ["y1", 0], ["x2", 0], ["y2", 200], ["stroke", "black"], ["stroke-width", 4]]) {
      line.setAttribute(name, value);
    }
    this._needle.appendChild(line);
    const hub = document.createElementNS(svgNs, "circle");
    for (const [name, value] of [["cx", 200], ["cy", 220], ["r", 30], ["fill", "black"]]) {
      hub.setAttribute(name, value);
    }
    svg.append(this._scale, this._needle, hub);
    this._domElement.replaceChildren(svg);
    this.drawScale();
    this.setNeedle(this._value);
  }

  // Ticks come as text: a JSON array or numbers separated by commas or blanks.
  static parseTicks(text) {
    const ticks = String(text ?? "").replace(/[\[\]]/g, " ").split(/[\s,]+/).filter((t) => t !== "").map(Number);
    return ticks.length >= 2 && ticks.every(Number.isFinite) ? ticks : [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
  }

  static position(level) {
    return Math.exp(Math.log(1.055) * 2.1 * level) * 400 / 1.5;
  }

  drawScale() {
    const svgNs = "http://www.w3.org/2000/svg";
    for (const tick of this._ticks) {
      const x = iNeedleVUMeter.position(tick);
      const alert = tick > 0;
      const mark = document.createElementNS(svgNs, "line");
      for (const [name, value] of [["x1", x], ["y1", 10], ["x2", x], ["y2", 20], ["stroke-width", 4],
        ["stroke", alert ? "red" : "black"], ["class", alert ? "tick-alert" : "tick"]]) {
        mark.setAttribute(name, value);
      }
      const label = document.createElementNS(svgNs, "text");
      for (const [name, value] of [["x", x], ["y", 50], ["font-family", "Arial"], ["font-size", 22],
        ["text-anchor", "middle"], ["fill", alert ? "red" : "black"], ["class", alert ? "label-alert" : "label"]]) {
        label.setAttribute(name, value);
      }
      label.textContent = String(tick);
      this._scale.append(mark, label);
    }
  }

  setNeedle(level) {
    const clamped = ClampValue(Number(level), this._minVal, this._maxVal);
    if (Number.isNaN(clamped)) return;
    const x = iNeedleVUMeter.position(clamped) - 200;
    const angle = Math.atan(x / 220) * 180 / Math.PI;
    this._needle.setAttribute("transform", "translate(200, 220) scale(-1, -1) rotate(" + angle + ")");
  }

  // Takes a level in dB.
  setValue(level) {
    this._value = Number(level);
    this.setNeedle(level);
  }
}
