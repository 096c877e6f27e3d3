// A control moved by dragging up and down: one element height upwards adds 0.5 / gearing of
// the range. Shift held anywhere makes every draggable four times finer.
class iDraggable extends iControl {
  constructor(id, paramData) {
    super(id, paramData);
    const element = this._domElement;
    this._startY = undefined;
    this._gearing = 4;
    this._fineMode = false;
    this._height = this.measureHeight();
    new MutationObserver(() => { this._height = this.measureHeight(); })
      .observe(element, { attributes: true, childList: true, subtree: true });

    element.addEventListener("pointerenter", () => {
      if (!this._captured) element.style.cursor = "ns-resize";
    });
    element.addEventListener("pointerleave", () => {
      if (!this._captured) element.style.cursor = "initial";
    });

    // Touch input arrives through the touch events; its pointer events would count twice.
    element.addEventListener("pointerdown", (event) => {
      if (event.pointerType !== "touch") this.press(event.buttons === 1 ? event.clientY : undefined, event.pointerId);
    });
    element.addEventListener("pointermove", (event) => {
      if (event.pointerType === "touch" || !this._captured) return;
      if (event.buttons === 1) {
        event.preventDefault();
        this.move(event.clientY);
      }
    });
    // A cancelled pointer or touch releases too, or the control would ignore the plug-in for good.
    for (const type of ["pointerup", "pointercancel"]) {
      element.addEventListener(type, (event) => {
        if (event.pointerType !== "touch") this.release(event.pointerId);
      });
    }
    element.addEventListener("touchstart", (event) => this.press(event.changedTouches[0].clientY));
    document.addEventListener("touchmove", (event) => {
      if (this._captured) this.move(event.changedTouches[0].clientY);
    });
    element.addEventListener("touchend", () => this.release());
    element.addEventListener("touchcancel", () => this.release());

    document.addEventListener("keydown", (event) => {
      if (event.key === "Shift" && !event.repeat && !this._fineMode) {
        this._fineMode = true;
        this._gearing *= 4;
      }
    });
    document.addEventListener("keyup", (event) => {
      if (event.key === "Shift" && this._fineMode) {
        this._fineMode = false;
        this._gearing /= 4;
      }
    });
  }

  measureHeight() {
    return parseFloat(getComputedStyle(this._domElement).height);
  }

  // y is undefined when the press carries no usable position (other buttons than the primary).
  // A drag is a gesture: the plug-in hears its begin and end around the changes (the host's touch).
  press(y, pointerId) {
    const element = this._domElement;
    this._startY = y;
    if (!this._captured && this._paramIdx >= 0) BPCFUI(this._paramIdx);
    this.setCaptured(true);
    if (pointerId !== undefined) element.setPointerCapture(pointerId);
    element.classList.add("captured-control");
  }

  move(y) {
    if (this._startY === undefined) {
      // The primary button came down during a drag begun with another: start from here.
      this._startY = y;
      return;
    }
    const delta = ((this._startY - y) / this._height) * 0.5 / this._gearing;
    // Each step starts from the stored (clamped) value, so movement past an end is not kept.
    this.setValue(this._value + delta);
    this._startY = y;
  }

  release(pointerId) {
    const element = this._domElement;
    if (this._captured) {
      this.setCaptured(false);
      element.classList.remove("captured-control");
      // The blur commits a number field's shown value: it still belongs to the gesture.
      document.activeElement?.blur();
      if (this._paramIdx >= 0) EPCFUI(this._paramIdx);
    }
    if (pointerId !== undefined && element.hasPointerCapture(pointerId)) {
      element.releasePointerCapture(pointerId);
    }
  }
}
