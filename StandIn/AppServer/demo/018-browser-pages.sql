-- Pages of the web application that the embedded browser shows: one that sends every page message to the
-- program and answers loadForm, clearForm and closeQuery as its switch says (the address's query
-- "close=" gives closeQuery's answer), and a hidden page that copies its input row into the output
-- table and adds a column.
INSERT INTO dv_web_page (name, content) VALUES
    ('apppage.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Spletna aplikacija</title>
<style>body{font-family:sans-serif;margin:1.5em;color:#234}h1{color:#2a6f97;font-size:1.4em}#log{color:#567}</style>
<script>
var params = new URLSearchParams(location.search);
var closeAnswer = params.has("close") ? params.get("close") : "true";
var loaded = [];
function loadForm(id, context) { loaded.push("load:" + id + ":" + context); document.getElementById("form").textContent = "Obrazec " + id; return true; }
function clearForm() { loaded.push("clear"); document.getElementById("form").textContent = ""; return true; }
function closeQuery() { return closeAnswer; }
var answers = {};
function send(id, data) {
  return dvPage.event(id, data).then(function (a) { answers[id] = a; return a; },
                                      function (e) { answers[id] = { tag: "Error", data: e.message }; return answers[id]; });
}
window.addEventListener("dvready", function () {
  var caption = params.get("caption");
  if (caption) send("SetTabCaption", caption);
});
</script></head>
<body><h1>Naročila kupcev</h1><p id="form"></p><p>Stran prek programa zapre okno, nastavi naslov zavihka in
osveži seznam, iz katerega je bila odprta.</p><p id="log"></p></body></html>'),
    ('hidden-row.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Vrstica</title>
<script>
window.addEventListener("dvready", function () {
  paramDataSet.GetFields(function (fields) {
    var left = fields.length;
    var done = function () {
      localDataSet.SetFieldValue("Dodano", "da", function () { netClient.SetModalResult(1); });
    };
    if (left === 0) { done(); return; }
    fields.forEach(function (name) {
      paramDataSet.GetFieldValue(name, function (value) {
        localDataSet.SetFieldValue(name, value === null ? "" : String(value) + "!", function () {
          if (--left === 0) done();
        });
      });
    });
  });
});
</script></head><body><p>Skrita stran.</p></body></html>');
