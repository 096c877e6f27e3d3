// A row of cells lit up to a level in dB. It jumps up to every louder level at once and falls
// back by 1 dB every 100 ms. The cells are redrawn 10 ms after the held level changes, as a redraw
// every 10 ms would show them (a fall and a rise within that time are one redraw, or none), without
// waking the page a hundred times a second while nothing changes.
class iSegmentMeter extends iControl {
  constructor(id, minVal, maxVal, messageId, nrSegments) {
    super(id);
    this._minVal = Number(minVal);
    this._maxVal = Number(maxVal);
    this._receiveMessage = Number(messageId);
    const cells = Array.from(this._domElement.children);
    this._nrSegments = nrSegments === undefined ? cells.length : Number(nrSegments);
    this._cells = cells.slice(0, this._nrSegments);
    this._value = this._minVal - 1;
    this._redraw = null;
    this.updateMeter();
    // Runs for the life of the page.
    setInterval(() => this.decayValue(), 100);
  }

  // Takes a level in dB; nothing goes to the plug-in.
  setValue(level) {
    const held = this._value;
    const whole = Math.floor(Number(level));
    if (whole > this._value) {
      this._value = whole;
    }
    if (this._value > this._maxVal) {
      this._value = this._maxVal;
    }
    if (this._value !== held) {
      this.redrawSoon();
    }
  }

  redrawSoon() {
    if (this._redraw === null) {
      this._redraw = setTimeout(() => {
        this._redraw = null;
        this.updateMeter();
      }, 10);
    }
  }

  updateMeter() {
    for (const cell of this._cells) {
      cell.classList.toggle("meter-on", this._value >= Number(cell.dataset.value));
    }
  }

  decayValue() {
    if (this._value > this._minVal - 1) {
      this._value -= 1;
      this.redrawSoon();
    }
  }
}
