// A fader whose cursor element slides up its track, with a value box.
class iVerticalFader extends iDraggable {
  constructor(id, valueBoxId, paramData) {
    super(id, paramData);
    this._gearing = 0.5;
    this._cursor = null;
    this._inputValue = document.getElementById(valueBoxId);
    if (this._inputValue) BindValueBox(this, this._inputValue);
    FindControlPart(this._domElement, "cursor", (cursor) => {
      this._cursor = cursor;
      this.updateFader();
    });
    this.updateFader();
  }

  setValue(value) {
    super.setValue(value);
    this.updateFader();
  }

  updateFader() {
    if (this._cursor) {
      const travel = this._height - parseFloat(getComputedStyle(this._cursor).height);
      this._cursor.style.transform = "translate(0px, -" + this._value * travel + "px)";
    }
    if (this._inputValue) this._inputValue.value = this.shownValue();
  }
}
