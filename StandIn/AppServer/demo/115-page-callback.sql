-- A page that reads the program's answer to a page event as its call returns: while the page is being
-- read, callbackObj.EventCallback("GetTabCaption", "") answers with its tag and the caption of a tab drawn
-- pressed (none while the page's own tab is the current one), and the page writes both out; "Vprašaj znova"
-- asks again.
INSERT INTO dv_web_page (name, content) VALUES
    ('page-callback.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Odgovor programa</title>
<style>body{font-family:sans-serif;margin:1em;color:#234}h1{color:#2a6f97;font-size:1.3em}</style>
<script>
window.firstAnswer = callbackObj.EventCallback("GetTabCaption", "");
function ask() {
  var a = callbackObj.EventCallback("GetTabCaption", "");
  document.getElementById("caption").textContent = a.data;
  document.getElementById("tag").textContent = a.tag;
}
</script></head>
<body><h1>Odgovor programa</h1><p>Zavihek: <b id="caption"></b> (<span id="tag"></span>)</p>
<button onclick="ask()">Vprašaj znova</button>
<script>
document.getElementById("caption").textContent = window.firstAnswer.data;
document.getElementById("tag").textContent = window.firstAnswer.tag;
</script></body></html>');

INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId,
                          ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId, NewerServerOnly) VALUES
    (314, 300, 10, 'Odgovor programa', 'Program answer', 1, NULL, 2, '1', '%APIPREFIX%pages/page-callback.html', NULL, NULL, NULL, '1');
