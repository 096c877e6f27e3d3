// An on/off control: a click toggles between 0 and 1.
class iSwitch extends iControl {
  constructor(id, paramData) {
    super(id, paramData);
    this._domElement.addEventListener("click", () => {
      this.setValue(this._value === 0 ? 1 : 0);
      document.activeElement?.blur();
    });
  }

  setValue(value) {
    super.setValue(value);
    this.updateSwitch();
  }

  updateSwitch() {
    if (this._domElement.type === "checkbox") {
      this._domElement.checked = this._value === 1;
    }
  }
}
