// A list: each option's value is the parameter's enumeration index.
class iSelect extends iControl {
  constructor(id, paramData) {
    super(id, paramData);
    const element = this._domElement;
    // Fires for the user's pick and for values from the plug-in alike; the latter are not sent back.
    element.addEventListener("change", () => {
      // Only the select's own focus: a value from the plug-in must not cut short typing elsewhere.
      if (document.activeElement === element) element.blur();
      this.setValue(this.toNormalized(Number(element.value)));
    });
  }

  setValue(value) {
    super.setValue(value);
    this.updateSelect();
  }

  updateSelect() {
    this._domElement.value = String(Math.round(this.fromNormalized(this._value)));
  }
}
