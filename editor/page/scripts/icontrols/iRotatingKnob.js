// A knob whose rotator turns from -135 to +135 degrees, with a value box beside it.
class iRotatingKnob extends iDraggable {
  constructor(id, valueBoxId, paramData) {
    super(id, paramData);
    this._rotator = null;
    this._minAngle = -135;
    this._maxAngle = 135;
    this._angle = this._minAngle;
    this._inputValue = document.getElementById(valueBoxId);
    if (this._inputValue) BindValueBox(this, this._inputValue);
    FindControlPart(this._domElement, "rotator", (rotator) => {
      this._rotator = rotator;
      if (rotator) rotator.style.transformOrigin = "50% 50%";
      this.updateKnob();
    });
    this.updateKnob();
  }

  setValue(value) {
    super.setValue(value);
    this.updateKnob();
  }

  updateKnob() {
    this._angle = ClampValue(this._minAngle + (this._maxAngle - this._minAngle) * this._value,
      this._minAngle, this._maxAngle);
    if (this._rotator) this._rotator.style.transform = "rotate(" + this._angle + "deg)";
    if (this._inputValue) this._inputValue.value = this.shownValue();
  }
}
