#include "Platform/web/WebEditScript.h"

// The editing layer of TWebEditPage, run in the application world once the document is ready. It owns
// the document's design mode and reports to the page object through the channel object "editBridge".
const char *const kWebEditScript = R"JS(
(function () {
var commands = ['bold', 'italic', 'underline', 'forecolor', 'backcolor', 'fontname', 'fontsize', 'formatblock',
  'undo', 'redo', 'cut', 'copy', 'paste', 'selectall', 'justifyleft', 'justifycenter', 'justifyright',
  'justifyfull', 'insertorderedlist', 'insertunorderedlist', 'outdent', 'indent', 'insertimage',
  'inserthorizontalrule', 'createlink'];
var dv = { readOnly: false, bridge: null, scheduled: false };
window.dvEdit = dv;
function range() {
  var s = getSelection();
  return s && s.rangeCount > 0 ? s.getRangeAt(0) : null;
}
function selectedControl(r) {
  if (!r || r.startContainer !== r.endContainer || r.endOffset - r.startOffset !== 1) return null;
  var n = r.startContainer.childNodes[r.startOffset];
  return n && n.nodeType === 1 && /^(IMG|HR|TABLE|INPUT|BUTTON|SELECT|TEXTAREA|OBJECT|IFRAME)$/.test(n.tagName) ? n : null;
}
function selectionType() {
  var r = range();
  if (!r) return 'None';
  if (selectedControl(r)) return 'Control';
  return r.collapsed ? 'None' : 'Text';
}
function holder() {
  var r = range();
  if (!r) return document.body;
  var c = selectedControl(r);
  if (c) return c;
  var n = r.commonAncestorContainer;
  return n.nodeType === 1 ? n : n.parentElement;
}
function block() {
  for (var n = holder(); n && n !== document.body && n.tagName; n = n.parentElement) {
    var t = n.tagName.toLowerCase();
    if (t === 'li') return n.parentElement ? n.parentElement.tagName.toLowerCase() : '';
    if (/^(p|h[1-6]|pre|address|dt|dd|div|ol|ul|dir|menu|blockquote)$/.test(t)) return t;
  }
  return '';
}
function state() {
  var c = {};
  commands.forEach(function (name) {
    var e = false, s = false, v = null;
    try { e = document.queryCommandEnabled(name); } catch (x) {}
    try { s = document.queryCommandState(name); } catch (x) {}
    try { v = document.queryCommandValue(name); } catch (x) {}
    c[name] = [e, s, v];
  });
  var h = holder();
  return JSON.stringify({ ready: document.readyState, selection: selectionType(), block: block(),
                          element: h && h.tagName ? h.tagName : '',
                          elementClass: h && h.getAttribute ? (h.getAttribute('class') || '') : '', commands: c });
}
dv.push = function () {
  if (dv.bridge) dv.bridge.Push(state());
};
function schedule() {
  if (dv.scheduled) return;
  dv.scheduled = true;
  Promise.resolve().then(function () { dv.scheduled = false; dv.push(); });
}
dv.exec = function (name, value) {
  var done = document.execCommand(name, false, value === null ? undefined : value);
  dv.push();
  return done;
};
// What would run once the stored HTML is shown elsewhere goes: scripts, event attributes, addresses
// with a script scheme (control characters and spaces are skipped as browsers do) and framed documents
// given inline.
var scriptUrl = /^[\u0000-\u0020]*(javascript|vbscript|data\s*:\s*text\/html)/i;
function clean(d) {
  d.querySelectorAll('script').forEach(function (s) { s.remove(); });
  d.querySelectorAll('*').forEach(function (el) {
    Array.from(el.attributes).forEach(function (a) {
      var name = a.name.toLowerCase();
      if (/^on/.test(name) || name === 'srcdoc' ||
          (/^(href|src|action|formaction|xlink:href|data|poster|background|lowsrc|dynsrc)$/.test(name) &&
           scriptUrl.test(a.value.replace(/[\t\n\r]/g, ''))))
        el.removeAttribute(a.name);
    });
  });
  return d;
}
dv.paste = function (html) {
  var d = clean(new DOMParser().parseFromString(html, 'text/html'));
  document.execCommand('insertHTML', false, d.body.innerHTML);
  dv.push();
};
dv.write = function (html) {
  var d = clean(new DOMParser().parseFromString(html, 'text/html'));
  document.head.replaceWith(document.adoptNode(d.head));
  document.body.replaceWith(document.adoptNode(d.body));
  dv.push();
};
dv.focus = function () {
  if (document.body) document.body.focus();
};
['beforeinput', 'paste', 'cut', 'drop', 'dragover'].forEach(function (type) {
  document.addEventListener(type, function (e) { if (dv.readOnly) e.preventDefault(); }, true);
});
// The ready state too: the document's owner waits for "complete".
['selectionchange', 'input', 'keyup', 'mouseup', 'readystatechange'].forEach(function (type) {
  document.addEventListener(type, schedule, true);
});
document.designMode = 'on';
document.execCommand('defaultParagraphSeparator', false, 'div');
new QWebChannel(qt.webChannelTransport, function (channel) {
  dv.bridge = channel.objects.editBridge;
  dv.push();
});
})();
)JS";
