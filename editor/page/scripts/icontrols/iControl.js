// icontrols: one object per bound element. A parameter control holds its value normalised to
// 0..1 and converts to the parameter's unit by the range and curve of its description.

// Conversion curves, as the plug-in numbers them in a description's "displayType".
const kDisplayLinear = 0;
const kDisplayLog = 1;
const kDisplayExp = 2;
const kDisplaySquared = 3;
const kDisplaySquareRoot = 4;
const kDisplayCubed = 5;
const kDisplayCubeRoot = 6;

// Numbers outside [low, high] are pulled in; NaN stays NaN so callers can ignore it.
function ClampValue(value, low, high) {
  return Math.min(Math.max(value, low), high);
}

class iControl {
  constructor(id, paramData) {
    this._domElement = document.getElementById(id);
    this._paramIdx = -1;
    this._minVal = 0;
    this._maxVal = 1;
    this._defaultVal = 0;
    this._value = this._defaultVal;
    this._step = 10;
    this._displayType = kDisplayLinear;
    this._label = "";
    this._paramData = null;
    this._receiveMessage = -1;
    this._captured = false;
    this._informHostOfParamChange = true;
    this._changeCallback = () => {};

    if (paramData) {
      this.setParamData(paramData);
      // Without a range the default has no normalised form; start at 0 then.
      const start = this.toNormalized(this._defaultVal);
      this._value = Number.isFinite(start) ? ClampValue(start, 0, 1) : 0;
    }
    if (this._paramIdx >= 0) {
      this._domElement.addEventListener("dblclick", () => this.setValue(this.toNormalized(this._defaultVal)));
    }
  }

  fromNormalized(value) {
    const min = this._minVal;
    const max = this._maxVal;
    switch (this._displayType) {
      case kDisplayLog: {
        const low = Math.max(min, 0.000001);
        return Math.exp(Math.log(low) + value * Math.log(max / low));
      }
      case kDisplayExp:
        return value;
      case kDisplaySquared:
        return min + Math.pow(value, 0.5) * (max - min);
      case kDisplaySquareRoot:
        return min + Math.pow(value, 2) * (max - min);
      case kDisplayCubed:
        return min + Math.pow(value, 0.3) * (max - min);
      case kDisplayCubeRoot:
        return min + Math.pow(value, 3) * (max - min);
      default:
        return min + (max - min) * value;
    }
  }

  toNormalized(unitValue) {
    const min = this._minVal;
    const max = this._maxVal;
    const linear = (unitValue - min) / (max - min);
    switch (this._displayType) {
      case kDisplayLog: {
        const low = Math.max(min, 0.000001);
        return (Math.log(unitValue) - Math.log(low)) / Math.log(max / low);
      }
      case kDisplayExp:
        return unitValue;
      case kDisplaySquared:
        return Math.pow(linear, 2);
      case kDisplaySquareRoot:
        return Math.pow(linear, 0.5);
      case kDisplayCubed:
        return Math.pow(linear, 1 / 0.3);
      case kDisplayCubeRoot:
        return Math.pow(linear, 1 / 3);
      default:
        return linear;
    }
  }

  // Stores a changed value, tells the plug-in and the callback; subclasses redraw after it.
  setValue(value) {
    const normalized = ClampValue(Number(value), 0, 1);
    if (Number.isNaN(normalized) || normalized === this._value) {
      return;
    }
    this._value = normalized;
    if (this._informHostOfParamChange) {
      SPVFUI(this._paramIdx, normalized);
    }
    this._changeCallback(this.fromNormalized(normalized));
  }

  getValue() { return this._value; }
  getParamIdx() { return this._paramIdx; }
  getMessageIdx() { return this._receiveMessage; }
  getDomElement() { return this._domElement; }
  setCaptured(captured) { this._captured = captured; }
  isCaptured() { return this._captured; }
  setInformHostOfParamChange(inform) { this._informHostOfParamChange = inform; }
  setChangeCallback(callback) { this._changeCallback = callback; }

  // Takes a new description; the next value redraws.
  setParamData(paramData) {
    this._paramData = paramData;
    this._paramIdx = Number(paramData.id);
    this._minVal = Number(paramData.min);
    this._maxVal = Number(paramData.max);
    this._defaultVal = Number(paramData.default);
    this._step = 1 / Number(paramData.step);
    this._displayType = Number(paramData.displayType);
    this._label = paramData.label ?? "";
  }

  // The unit value rounded to the parameter's step, as the value boxes show it ("" while unknown).
  shownValue() {
    const shown = Math.round(this.fromNormalized(this._value) * this._step) / this._step;
    return Number.isFinite(shown) ? String(shown) : "";
  }
}

// A value box: a click selects its text. What is typed is applied as a native field applies it: on
// Enter, on Tab, or when a click elsewhere in the page takes the focus; Escape puts the shown value
// back, and so does text that is not a number. The window losing the keyboard (the pointer went to
// the host, the host took the keys) applies nothing: the text waits for the user to come back.
// While text is typed and not yet applied, the window hears "TextEditing" with detail true, and
// false once it is applied or put back, so whoever embeds the page keeps the keyboard meanwhile.
function BindValueBox(control, box) {
  let editing = false;
  let putBack = false; // Escape: the blur that follows applies nothing
  const setEditing = (now) => {
    if (now !== editing) {
      editing = now;
      window.dispatchEvent(new CustomEvent("TextEditing", { detail: { editing: now } }));
    }
  };
  const restore = () => {
    box.value = control.shownValue();
    setEditing(false);
  };
  box.addEventListener("click", () => box.select());
  box.addEventListener("input", () => setEditing(true));
  box.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      box.blur();
    } else if (event.key === "Escape") {
      restore();
      putBack = true;
      box.blur();
      putBack = false;
    }
  });
  box.addEventListener("blur", () => {
    // Still the page's focused element: the window lost the keyboard, the field did not.
    if (document.activeElement === box) return;
    setEditing(false);
    if (putBack) return;
    const text = box.value.trim();
    const typed = text === "" ? NaN : Number(text);
    if (Number.isFinite(typed)) {
      control.setValue(control.toNormalized(typed));
    } else {
      restore();
    }
  });
}

// The first element of a class inside an inline element or an embedded (object) document.
function FindControlPart(element, className, found) {
  const inline = element.querySelector("." + className);
  if (inline || element.tagName.toLowerCase() !== "object") {
    found(inline);
    return;
  }
  const lookInside = () => found(element.contentDocument?.querySelector("." + className) ?? null);
  if (element.contentDocument?.readyState === "complete") {
    lookInside();
  } else {
    element.addEventListener("load", lookInside);
  }
}
