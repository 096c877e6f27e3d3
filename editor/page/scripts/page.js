// Page behaviour: arbitrary messages from the plug-in, the meters' control values, the About
// box, the colour scheme and the resize handle.

const kMsgTagPlugInfo = -2;
const kMsgTagScript = 5;
const kMsgTagResize = -99;

function OnArbitraryMessage(msgTag, msg) {
  const text = DecodeBase64Text(msg);
  switch (Number(msgTag)) {
    case kMsgTagPlugInfo:
      FillAboutBox(JSON.parse(text));
      break;
    case kMsgTagScript:
      console.log(text);
      (0, eval)(text);
      break;
  }
}

// Each placeholder is filled once, as text: the record's values never become markup.
function FillAboutBox(plugInfo) {
  document.plugInfo = plugInfo;
  const box = document.getElementById("aboutModal");
  for (const key of ["version", "buildDate", "copyright"]) {
    ReplaceFirstText(box, "{plugInfo." + key + "}", String(plugInfo[key]));
  }
}

function ReplaceFirstText(root, placeholder, value) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const at = node.nodeValue.indexOf(placeholder);
    if (at >= 0) {
      node.nodeValue = node.nodeValue.slice(0, at) + value + node.nodeValue.slice(at + placeholder.length);
      return;
    }
  }
}

function OnControlChange(event) {
  for (const control of GetControlByMessageId(event.detail.tag)) {
    control.setValue(event.detail.value);
  }
}

// The root's data-bs-theme follows the system's scheme, at load and live.
function ApplyColourScheme() {
  const dark = window.matchMedia("(prefers-color-scheme: dark)").matches;
  document.documentElement.setAttribute("data-bs-theme", dark ? "dark" : "light");
}

function FollowColourScheme() {
  const query = window.matchMedia("(prefers-color-scheme: dark)");
  ApplyColourScheme();
  if (query.addEventListener) {
    query.addEventListener("change", ApplyColourScheme);
  } else {
    query.addListener(ApplyColourScheme);
  }
}

// A corner handle that asks the plug-in for a new size: the width where the pointer is and the
// height where it is, each within half and twice the size at load. The handle sits in the corner, so
// the pointer marks the corner the window should have. The proportions at load are kept on record.
function AddResizeHandle() {
  const viewport = window.visualViewport ?? { width: window.innerWidth, height: window.innerHeight };
  document.uiratio = viewport.width / viewport.height;
  document.uiminwidth = viewport.width / 2;
  document.uimaxwidth = viewport.width * 2;
  document.uiminheight = viewport.height / 2;
  document.uimaxheight = viewport.height * 2;

  const handle = document.createElement("div");
  Object.assign(handle.style, {
    position: "absolute",
    right: "0px",
    bottom: "0px",
    width: "48px",
    height: "48px",
    borderBottom: "8px solid rgb(255,205,67)",
    borderRight: "8px solid rgb(255,205,67)",
  });
  handle.addEventListener("pointerenter", () => { handle.style.cursor = "nwse-resize"; });
  handle.addEventListener("pointerleave", () => { handle.style.cursor = "initial"; });

  const follow = (event) => {
    const x = ClampValue(event.clientX, document.uiminwidth, document.uimaxwidth);
    const y = ClampValue(event.clientY, document.uiminheight, document.uimaxheight);
    SAMFUI(kMsgTagResize, -1, JSON.stringify({ x: x, y: y }));
  };
  handle.addEventListener("pointerdown", (event) => {
    handle.setPointerCapture(event.pointerId);
    handle.addEventListener("pointermove", follow);
  });
  for (const type of ["pointerup", "pointercancel"]) {
    handle.addEventListener(type, (event) => {
      handle.removeEventListener("pointermove", follow);
      if (handle.hasPointerCapture(event.pointerId)) handle.releasePointerCapture(event.pointerId);
    });
  }
  document.body.appendChild(handle);
}

// Right away as well: the markup's scheme would otherwise show until DOMContentLoaded. The styles
// settle under the applied scheme (the layout read forces that) before the knobs' fades are allowed.
ApplyColourScheme();
void document.body.offsetWidth;
document.documentElement.setAttribute("data-scheme-applied", "");
window.addEventListener("ControlChange", OnControlChange);
document.addEventListener("DOMContentLoaded", () => {
  FollowColourScheme();
  AddResizeHandle();
});
