-- Pages that use the library's page objects: "page-modules.html" calls a member of every module, shows
-- each answer in a table and reports them all through callbackObj (the event "PageModulesDone");
-- the members that open a dialog only with "?dialogs=1"; "page-tools.html" ("Orodja strani") lists the files of a folder the user chooses for it (first the
-- documents folder, which the page may read only once chosen) and prints itself to a PDF there.
INSERT INTO dv_web_page (name, content) VALUES
    ('page-modules.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Moduli strani</title>
<style>body{font-family:sans-serif;margin:1em;color:#234}h1{color:#2a6f97;font-size:1.3em}
table{border-collapse:collapse;font-size:12px}td{border:1px solid #ccd;padding:2px 6px;max-width:520px;overflow:hidden;white-space:nowrap}
td.e{color:#a33}td.n{color:#567}</style>
<script>
var results = [];
function note(name, p) {
  return Promise.resolve(p).then(function (v) { results.push([name, v === undefined ? "(ok)" : JSON.stringify(v)]); },
                                 function (e) { results.push([name, "Error: " + e.message]); });
}
function show() {
  var body = document.getElementById("rows");
  results.forEach(function (r) {
    var row = body.insertRow(), n = row.insertCell(), v = row.insertCell();
    n.textContent = r[0]; n.className = "n"; v.textContent = r[1];
    if (r[1].indexOf("Error: ") === 0) v.className = "e";
  });
  document.getElementById("state").textContent = results.length + " odgovorov";
}
// The members that ask the user run only when the address asks for them ("?dialogs=1").
var dialogs = location.search.indexOf("dialogs=1") >= 0;
async function run() {
  if (!window.pathModule) { results.push(["netClient", "none"]); show(); return dvPage.event("PageModulesDone", JSON.stringify(results)); }
  var dir = await pathModule.GetTempFileName2("moduli", false);
  var file = await pathModule.Combine(dir, "besedilo.txt");
  await note("pathModule.Combine", pathModule.Combine("/a", "b", "c.txt"));
  await note("pathModule.GetFileName", pathModule.GetFileName("/a/b/c.txt"));
  await note("pathModule.GetExtension", pathModule.GetExtension("/a/b/c.txt"));
  await note("pathModule.GetFileNameWithoutExtension", pathModule.GetFileNameWithoutExtension("/a/b/c.txt"));
  await note("pathModule.GetDirectoryName", pathModule.GetDirectoryName("/a/b/c.txt"));
  await note("pathModule.GetFullPath", pathModule.GetFullPath("/a/./b/../c.txt"));
  await note("pathModule.GetTempFileName", pathModule.GetTempFileName("stran.txt").then(function (p) { return p.indexOf("_Sorvel") > 0; }));
  await note("cryptographyModule.GetNewGuid", cryptographyModule.GetNewGuid().then(function (g) { return g.length; }));
  await note("cryptographyModule.GetCurrentCertificateThumbprint", cryptographyModule.GetCurrentCertificateThumbprint());
  await note("cryptographyModule.SignXml", cryptographyModule.SignXml("<a/>", "AB", "CurrentUser"));
  await note("directoryModule.Create", directoryModule.Create(dir));
  await note("directoryModule.Exists", directoryModule.Exists(dir));
  await note("fileModule.WriteAllText", fileModule.WriteAllText(file, "abc"));
  await note("fileModule.AppendAllText", fileModule.AppendAllText(file, "def"));
  await note("fileModule.ReadAllText", fileModule.ReadAllText(file));
  await note("fileModule.CalculateHash", fileModule.CalculateHash(file));
  await note("fileModule.WriteAllBytes", fileModule.WriteAllBytes(dir + "/b.bin", btoa("xyz")));
  await note("fileModule.ReadAllBytes", fileModule.ReadAllBytes(dir + "/b.bin"));
  await note("fileModule.Copy", fileModule.Copy(file, dir + "/kopija.txt"));
  await note("fileModule.Move", fileModule.Move(dir + "/kopija.txt", dir + "/pod/premaknjena.txt"));
  await note("fileModule.Exists", fileModule.Exists(dir + "/pod/premaknjena.txt"));
  await note("directoryModule.GetFiles", directoryModule.GetFiles(dir, "*.txt").then(function (f) { return f.map(function (x) { return x.substring(dir.length); }); }));
  await note("directoryModule.GetDirectories", directoryModule.GetDirectories(dir).then(function (f) { return f.map(function (x) { return x.substring(dir.length); }); }));
  await note("directoryModule.Move", directoryModule.Move(dir + "/pod", dir + "/drugo"));
  await note("fileModule.Delete", fileModule.Delete(dir + "/b.bin"));
  await note("fileModule.Delete missing", fileModule.Delete(dir + "/b.bin"));
  if (dialogs) await note("fileModule.SelectSaveFile", fileModule.SelectSaveFile("izvoz.csv", "CSV|*.csv"));
  if (dialogs) await note("fileModule.SelectOpenFile", fileModule.SelectOpenFile("Vse|*.*"));
  if (dialogs) await note("fileModule.Execute", fileModule.Execute(file));
  if (dialogs) await note("directoryModule.SelectDir", directoryModule.SelectDir());
  await note("directoryModule.GetCurrentClientDir", directoryModule.GetCurrentClientDir().then(function (d) { return d.length > 0; }));
  await note("directoryModule.GetCurrentDir", directoryModule.GetCurrentDir().then(function (d) { return d.length > 0; }));
  await note("directoryModule.Delete", directoryModule.Delete(dir, true));
  await note("utilsModule.GetHashFromString", utilsModule.GetHashFromString("abc"));
  await note("utilsModule.GetHashFromBinary", utilsModule.GetHashFromBinary(btoa("abc")));
  await note("serialPortModule.SetReturnDataType", serialPortModule.SetReturnDataType(3));
  await note("serialPortModule.Write", serialPortModule.Write("/dev/ni-vrat", "x"));
  await note("posTerminalModule.SendAsciiRequest", posTerminalModule.SendAsciiRequest("20"));
  await note("registryModule.GetFromCurrentUser", registryModule.GetFromCurrentUser("Jezik"));
  await note("signotecSignaturePadModule.CheckConnection", signotecSignaturePadModule.CheckConnection(0));
  await note("netClient.SendRequest", netClient.SendRequest("/dsApi/IsSystem/Pages/Echo", "POST", btoa("pozdrav"), "", "text/plain"));
  await note("netClient.IsStepOverPadConnected", netClient.IsStepOverPadConnected());
  show();
  return dvPage.event("PageModulesDone", JSON.stringify(results));
}
window.addEventListener("dvready", function () { run(); });
</script></head>
<body><h1>Moduli strani</h1><p id="state">Čakam ...</p><table><tbody id="rows"></tbody></table></body></html>'),
    ('page-tools.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Orodja strani</title>
<style>body{font-family:sans-serif;margin:1.5em;color:#234}h1{color:#2a6f97;font-size:1.4em}
li{margin:2px 0}#status{color:#567}</style>
<script>
var folder = "";
function status(text) { document.getElementById("status").textContent = text; }
async function list() {
  var body = document.getElementById("files");
  body.textContent = "";
  try {
    if (!folder)
      folder = await pathModule.GetFullPath("%MyDocuments%");
    document.getElementById("folder").textContent = folder;
    if (!(await directoryModule.Exists(folder))) {
      status("Mapa ne obstaja. Izberite drugo z gumbom »Izberi mapo ...«.");
      return;
    }
    var files = await directoryModule.GetFiles(folder);
    files.forEach(function (f) {
      var li = document.createElement("li");
      li.textContent = f.substring(folder.length + 1);
      body.appendChild(li);
    });
    status(files.length + " datotek");
  } catch (e) {
    // The page reads only the folders the user chose for it.
    status(e.message + " Izberite mapo z gumbom »Izberi mapo ...«.");
  }
}
async function choose() {
  try {
    var chosen = await directoryModule.SelectDir();
    if (chosen) {
      folder = chosen;
      list();
    }
  } catch (e) {
    status(e.message);
  }
}
async function print() {
  try {
    if (!(await directoryModule.Exists(folder))) {
      status("Mapa ne obstaja. Izberite drugo z gumbom »Izberi mapo ...«.");
      return;
    }
    var target = await pathModule.Combine(folder, "Orodja strani.pdf");
    await netClient.PrintToPdf(target, "");
    status("Natisnjeno v " + target);
    list();
  } catch (e) {
    status(e.message);
  }
}
window.addEventListener("dvready", list);
</script></head>
<body><h1>Orodja strani</h1><p>Mapa: <b id="folder"></b></p><ul id="files"></ul>
<button onclick="choose()">Izberi mapo ...</button> <button onclick="list()">Osveži</button> <button onclick="print()">Natisni v PDF</button><p id="status"></p></body></html>');

-- On the newer server's sessions the program tree offers both pages under the company's documents.
INSERT INTO dv_prog_tree (ksProgTreeId, Parent_ksProgTreeId, FOrder, Caption, CaptionUSA, ksDMxId, ksScreenId,
                          ksProgramModuleId, IsLeaf, URL, ksFormId, RootPositionId, kusUserId, NewerServerOnly) VALUES
    (312, 300, 8, 'Orodja strani', 'Page tools', 1, NULL, 2, '1', '%APIPREFIX%pages/page-tools.html', NULL, NULL, NULL, '1'),
    (313, 300, 9, 'Moduli strani', 'Page modules', 1, NULL, 2, '1', '%APIPREFIX%pages/page-modules.html', NULL, NULL, NULL, '1');
