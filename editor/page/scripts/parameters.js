// Parameter handling: the registry of controls, the functions the plug-in calls by script,
// and the messages the page posts back. Everything runs on the page's one script thread.

// Descriptions in the order received (a repeated one is stored twice).
var parameters = [];
// Control objects: message controls first, then parameter controls in document order.
var controls = [];

// Builds the registry once; called at DOMContentLoaded and by every description.
function SetupControls() {
  if (controls.length > 0) {
    return;
  }
  for (const element of document.querySelectorAll("[data-messageid]")) {
    const data = element.dataset;
    switch (data.controltype) {
      case "segment-meter":
        AddControl(new iSegmentMeter(element.id, data.minval, data.maxval, data.messageid));
        break;
      case "vumeter":
        AddControl(new iNeedleVUMeter(element.id, data.ticks, data.messageid));
        break;
    }
  }
  for (const element of document.querySelectorAll("[data-paramid]")) {
    const data = element.dataset;
    const description = {
      id: Number(data.paramid),
      min: Number(data.min ?? 0),
      max: Number(data.max ?? 0),
      default: Number(data.default ?? 0),
      step: Number(data.step ?? 0),
      displayType: Number(data.displaytype ?? 0),
      label: data.label ?? "",
    };
    switch (data.controltype) {
      case "knob":
        AddControl(new iRotatingKnob(element.id, element.id + "-val", description));
        break;
      case "vertical-fader":
        AddControl(new iVerticalFader(element.id, element.id + "-val", description));
        break;
      case "switch":
        AddControl(new iSwitch(element.id, description));
        break;
      case "draggable-input":
        AddControl(new iDraggableInput(element.id, description));
        break;
      case "select":
        AddControl(new iSelect(element.id, description));
        break;
    }
  }
  document.dispatchEvent(new Event("ControlSetup", { bubbles: true }));
}

function AddControl(control) {
  const id = control.getDomElement().id;
  if (!controls.some((registered) => registered.getDomElement().id === id)) {
    controls.push(control);
  }
}

function GetControlByParamId(paramIdx) {
  return controls.filter((control) => control.getParamIdx() === Number(paramIdx));
}

function GetControlByMessageId(ctrlTag) {
  return controls.filter((control) => control.getMessageIdx() === Number(ctrlTag));
}

function GetParameterInfo(paramIdx) {
  return parameters.find((description) => Number(description.id) === Number(paramIdx)) ?? null;
}

// Shows a value from the plug-in without sending it back; a control being dragged ignores it.
function OnParamChange(paramIdx, value) {
  for (const control of GetControlByParamId(paramIdx)) {
    if (control.isCaptured()) {
      continue;
    }
    control.setInformHostOfParamChange(false);
    control.setValue(value);
    control.getDomElement().dispatchEvent(new Event("change"));
    control.setInformHostOfParamChange(true);
  }
}

// ---- Plug-in to page: script calls ----

function SPVFD(paramIdx, value) {
  console.log("paramIdx: " + paramIdx + " value:" + value);
  OnParamChange(paramIdx, value);
}

function SCVFD(ctrlTag, value) {
  window.dispatchEvent(new CustomEvent("ControlChange", { detail: { tag: ctrlTag, value: value } }));
}

function SCMFD(ctrlTag, msgTag, dataSize, msg) {
  console.log("SCMFD ctrlTag: " + ctrlTag + " msgTag:" + msgTag + "msg:" + msg);
  if (Number(msgTag) !== -1) {
    return;
  }
  SetupControls();
  const description = JSON.parse(DecodeBase64Text(msg));
  parameters.push(description);
  for (const control of GetControlByParamId(description.id)) {
    control.setParamData(description);
  }
}

function SAMFD(msgTag, dataSize, msg) {
  OnArbitraryMessage(msgTag, msg);
}

function SMMFD(statusByte, dataByte1, dataByte2) {
  console.log("Got MIDI Message" + statusByte + ":" + dataByte1 + ":" + dataByte2);
}

function SSMFD(offset, size, msg) {
  console.log("Got Sysex Message");
}

// ---- Page to plug-in: messages ----

// The framework's glue defines IPlugSendMsg; in a plain browser there is nobody to tell.
function SendToPlugin(message) {
  if (typeof IPlugSendMsg === "function") {
    IPlugSendMsg(message);
  }
}

function SPVFUI(paramIdx, value) {
  SendToPlugin({ msg: "SPVFUI", paramIdx: parseInt(paramIdx), value: value });
}

function SAMFUI(msgTag, ctrlTag = -1, data = "0") {
  console.log(data);
  SendToPlugin({ msg: "SAMFUI", msgTag: msgTag, ctrlTag: ctrlTag, data: EncodeBase64Text(String(data)) });
}

function BPCFUI(paramIdx) {
  SendToPlugin({ msg: "BPCFUI", paramIdx: parseInt(paramIdx) });
}

function EPCFUI(paramIdx) {
  SendToPlugin({ msg: "EPCFUI", paramIdx: parseInt(paramIdx) });
}

function SMMFUI(statusByte, dataByte1, dataByte2) {
  SendToPlugin({ msg: "SMMFUI", statusByte: statusByte, dataByte1: dataByte1, dataByte2: dataByte2 });
}

function SSMFUI(data = 0) {
  SendToPlugin({ msg: "SSMFUI", data: data });
}

// ---- Base64 payloads carry UTF-8 text ----

// Throws on text that is not base64, which stops the call that received it.
function DecodeBase64Text(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) {
    bytes[i] = binary.charCodeAt(i);
  }
  return new TextDecoder().decode(bytes);
}

function EncodeBase64Text(text) {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) {
    binary += String.fromCharCode(byte);
  }
  return btoa(binary);
}

document.addEventListener("DOMContentLoaded", SetupControls);
