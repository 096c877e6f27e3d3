// A row of cells lit up to a level in dB. It jumps up to every louder level at once and falls
// back by 1 dB every 100 ms. A meter touches its cells only when the cells it lights change, and
// only those cells; the web view paints what changed once per frame, so the two meters' levels,
// which arrive together every 50 ms, and the fall steps of both, on one timer, share a paint. No
// timer or frame callback of their own: each would keep the page waking.
class iSegmentMeter extends iControl {
  constructor(id, minVal, maxVal, messageId, nrSegments) {
    super(id);
    this._minVal = Number(minVal);
    this._maxVal = Number(maxVal);
    this._receiveMessage = Number(messageId);
    const cells = Array.from(this._domElement.children);
    this._nrSegments = nrSegments === undefined ? cells.length : Number(nrSegments);
    this._cells = cells.slice(0, this._nrSegments);
    this._cellLevels = this._cells.map((cell) => Number(cell.dataset.value));
    this._value = this._minVal - 1;
    this._lit = null; // which cells the row shows lit, as a mask; null before the first drawing
    this.updateMeter();
    MeterClock.add(this);
  }

  // Takes a level in dB; nothing goes to the plug-in.
  setValue(level) {
    const whole = Math.floor(Number(level));
    if (whole > this._value) {
      this._value = whole;
    }
    if (this._value > this._maxVal) {
      this._value = this._maxVal;
    }
    this.redrawIfChanged();
  }

  // Each cell lights from its own level: bit i stands for cell i.
  litMask() {
    let mask = 0;
    this._cellLevels.forEach((cellLevel, i) => {
      if (this._value >= cellLevel) mask |= 1 << i;
    });
    return mask;
  }

  redrawIfChanged() {
    if (this.litMask() !== this._lit) this.updateMeter();
  }

  updateMeter() {
    const lit = this.litMask();
    this._cells.forEach((cell, i) => {
      const on = (lit & (1 << i)) !== 0;
      if (this._lit === null || on !== ((this._lit & (1 << i)) !== 0)) cell.classList.toggle("meter-on", on);
    });
    this._lit = lit;
  }

  decayValue() {
    if (this._value > this._minVal - 1) {
      this._value -= 1;
      this.redrawIfChanged();
    }
  }
}

// The meters' one fall timer, for the life of the page.
const MeterClock = {
  meters: [],

  add(meter) {
    if (this.meters.length === 0) {
      setInterval(() => this.meters.forEach((m) => m.decayValue()), 100);
    }
    this.meters.push(meter);
  },
};
