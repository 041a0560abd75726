-- The newer server's application forms: the form pages of "Client.Metadata.Forms" (ns_form_page), the
-- default application page and a form page that answers loadForm, refreshData and clearForm and talks back
-- through the page bridge ("GetTabCaption", "SetParentHeight", "ExecuteObjectActivity"). The screen
-- "Računi z obrazcem" shows the invoices over their items and, on the second detail tab, an application form
-- (type 8) that follows the invoice's status; only the newer server's sessions reach it (they have the embedded browser,
-- "InstallChromium").
CREATE TABLE IF NOT EXISTS ns_form_page (
    IsFormId INTEGER PRIMARY KEY,
    IsActionId INTEGER,
    ActionCode VARCHAR(100),
    PageUrl VARCHAR(200),
    IsApplicationId INTEGER
);
INSERT INTO ns_form_page (IsFormId, IsActionId, ActionCode, PageUrl, IsApplicationId) VALUES
    (81, 810, 'Racun.Osnutek', 'scripts/pages/app-form.html', 1),
    (82, 820, 'Racun.Potrjen', 'scripts/pages/app-form.html', 1),
    (83, 830, 'Racun.Placan', 'scripts/pages/app-form.html', 1),
    (84, 840, 'Racun.Storniran', 'scripts/pages/app-form.html', 1);

INSERT INTO ksVariable (ksVariableId, Code, Caption, ValidSince, ValidThru, ksSfkId, FValue, DateValue, ImageValue) VALUES
    (7100, 'InstallChromium', 'Vgrajeni brskalnik na novejšem strežniku', NULL, NULL, 1, '1', NULL, NULL);

INSERT INTO dv_web_page (name, content) VALUES
    ('app-default.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Spletna aplikacija</title>
<style>body{font-family:sans-serif;margin:1.2em;color:#234}</style></head>
<body><p>Spletna aplikacija je pripravljena.</p></body></html>'),
    ('app-form.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Obrazec računa</title>
<style>body{font-family:sans-serif;margin:1em;color:#234}h1{color:#2a6f97;font-size:1.2em;margin:0 0 .5em}
table{border-collapse:collapse}td{padding:.15em .6em}td:first-child{color:#567}#status{color:#567;margin-top:.6em}
button{margin-top:.6em}</style>
<script>
var forms = {81: "Osnutek računa", 82: "Potrjen račun", 83: "Plačan račun", 84: "Storniran račun"};
var calls = [], formId = null, caption = null, activityAnswer = null;
function fields(context) {
  var out = [], doc = new DOMParser().parseFromString(context || "<Context/>", "text/xml");
  var list = doc.getElementsByTagName("Filter");
  for (var i = 0; i < list.length; i++)
    out.push([list[i].getAttribute("FieldName"), list[i].getAttribute("Value")]);
  return out;
}
function show(context) {
  var body = document.getElementById("fields");
  body.textContent = "";
  fields(context).forEach(function (f) {
    if (f[0] === "ksFormId") return;
    var row = body.insertRow(), name = row.insertCell(), value = row.insertCell();
    name.textContent = f[0];
    value.textContent = f[1];
  });
}
function loadForm(id, context) {
  calls.push("loadForm:" + id);
  formId = id;
  document.getElementById("title").textContent = forms[id] || ("Obrazec " + id);
  show(context);
  document.getElementById("confirm").hidden = id !== 81;
  netClient.GetTabCaption().then(function (c) {
    caption = c;
    document.getElementById("status").textContent = c ? "Zavihek: " + c : "";
  });
  netClient.SetParentHeight(240);
  return true;
}
function refreshData(context) { calls.push("refreshData"); show(context); return true; }
function clearForm() {
  calls.push("clearForm");
  formId = null;
  document.getElementById("title").textContent = "";
  document.getElementById("fields").textContent = "";
  return true;
}
function confirmInvoice() {
  return netClient.ExecuteObjectActivity(
      "<Filters><Filter FieldName=\"Param_ksObjectActivityId\" Value=\"1\"/></Filters>").then(
      function () { activityAnswer = ""; document.getElementById("status").textContent = "Račun je potrjen."; },
      function (e) { activityAnswer = e.message; document.getElementById("status").textContent = e.message; });
}
</script></head>
<body><h1 id="title"></h1><table><tbody id="fields"></tbody></table>
<button id="confirm" hidden onclick="confirmInvoice()">Potrdi račun</button><p id="status"></p></body></html>');

INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption, Description, ksImageIndexId, FOrder) VALUES
    (71, 11, 'RACUNI_OBRAZEC', 'Računi z obrazcem', 'Računi z obrazcem spletne aplikacije', 3, 10);
INSERT INTO ksScreen (ksScreenId, ksDMxId, ksProgramModuleId, Code, Caption, Hint, ksImageIndexId, XMLBasedScreen) VALUES
    (71, 71, 11, 'RACUNI_OBRAZEC', 'Računi z obrazcem', 'Računi in obrazec spletne aplikacije', 3, '0');
INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId,
                          Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType,
                          Visible, MasterConnections, FrameMinimized, AlwaysShowOnLayer, AlwaysShowDetailTabs,
                          ShowTabWhenAlone, DetailsFrom_ksScreenViewId) VALUES
    (710, 71, NULL, 30, 4, 4, NULL, 'Računi', 1, '0', '0', '0', '0', '1', NULL, '0', NULL, NULL, '0', NULL),
    (711, 71, 710, 4, NULL, 4, NULL, 'Postavke', 2, '0', '1', '0', '0', '1', 'RacunId=RacunId', '0', '1', NULL,
     '1', NULL),
    (712, 71, 710, NULL, NULL, NULL, NULL, 'Obrazec', 3, '8', '1', '0', '0', '1',
     'ksFormId=8$ksObjectStatusId$' || char(10) || 'RacunId=$RacunId$' || char(10) || 'Stevilka=$Stevilka$' ||
     char(10) || 'Partner=$NazivPartnerja$' || char(10) || 'Znesek=$Znesek$', '0', '1', NULL, '1', NULL);
INSERT INTO ksScreenViewLayout (ksScreenViewLayoutId, ksScreenViewId, ksLayoutId, Caption, FOrder, NavigatorButtons,
                                ExecuteSQLOnStartUp, Diff_FilterValue, Diff_Visible) VALUES
    (710, 710, 4, 'Vsi računi', 1, NULL, '1', NULL, NULL);
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId,
                          ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId, NewerServerOnly) VALUES
    (271, 200, 45, 'Računi z obrazcem', 'Invoices with a form', 71, 71, 11, '1', NULL, NULL, NULL, NULL, '1');
