// A row of cells lit up to a level in dB. It jumps up to every louder level at once and falls
// back by 1 dB every 100 ms. A meter is redrawn only when the cells it lights change, and all meters
// are drawn together, once per animation frame: the levels arrive every 50 ms for both meters at once
// and the fall steps every 100 ms, so one paint covers both, and a window that is not shown paints none.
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
    if (this.litMask() !== this._lit) MeterClock.redraw(this);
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

// The meters' one fall timer and one drawing per animation frame. Both run for the life of the page.
const MeterClock = {
  meters: [],
  due: new Set(),
  frame: null,

  add(meter) {
    if (this.meters.length === 0) {
      setInterval(() => this.meters.forEach((m) => m.decayValue()), 100);
    }
    this.meters.push(meter);
  },

  redraw(meter) {
    this.due.add(meter);
    if (this.frame === null) {
      this.frame = requestAnimationFrame(() => {
        this.frame = null;
        const due = [...this.due];
        this.due.clear();
        due.forEach((m) => m.updateMeter());
      });
    }
  },
};
