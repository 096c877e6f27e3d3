// A number field that is itself dragged and typed into. The end of a drag blurs it, which
// commits the shown, step-rounded value.
class iDraggableInput extends iDraggable {
  constructor(id, paramData) {
    super(id, paramData);
    BindValueBox(this, this._domElement);
    this.updateInput();
  }

  setValue(value) {
    super.setValue(value);
    this.updateInput();
  }

  updateInput() {
    this._domElement.value = this.shownValue();
  }
}
