// A free text field; each edit sets the typed unit value, shown unrounded.
class iText extends iControl {
  constructor(id, paramData) {
    super(id, paramData);
    this._domElement.addEventListener("input", () => {
      this.setValue(this.toNormalized(Number(this._domElement.value)));
    });
  }

  setValue(value) {
    super.setValue(value);
    // Rewriting the field while it is typed into would fight the typist.
    if (document.activeElement !== this._domElement) {
      const unitValue = this.fromNormalized(this._value);
      this._domElement.value = Number.isFinite(unitValue) ? String(unitValue) : "";
    }
  }
}
