-- Beside the invoices: the current invoice's document (its current version, request 154) and its
-- partner's page, as right tabs of the invoices' screen view. Every demo invoice has a small PDF as its
-- current document version; the Slovenian calendar's holidays are the scheduler's special days (157).

CREATE TABLE dv_viewer_document (
    id INTEGER PRIMARY KEY,
    view_id INTEGER NOT NULL,
    position_id INTEGER NOT NULL,
    is_current INTEGER NOT NULL DEFAULT 1,
    title TEXT NOT NULL,
    body TEXT NOT NULL
);
INSERT INTO dv_viewer_document (id, view_id, position_id, is_current, title, body)
    SELECT 3800 + i.id, 30, i.id, 1, 'Račun ' || i.number,
           'Partner: ' || p.name || char(10) || 'Datum izdaje: ' || substr(i.issued, 7, 2) || '.' ||
           substr(i.issued, 5, 2) || '.' || substr(i.issued, 1, 4) || char(10) || 'Rok plačila: ' ||
           substr(i.due, 7, 2) || '.' || substr(i.due, 5, 2) || '.' || substr(i.due, 1, 4) || char(10) ||
           'Sklic: ' || coalesce(i.reference, '')
    FROM invoice i JOIN partner p ON p.id = i.partner_id;

CREATE TABLE dv_special_day (
    calendar TEXT NOT NULL,
    day TEXT NOT NULL,
    caption TEXT NOT NULL,
    color TEXT NOT NULL,
    PRIMARY KEY (calendar, day)
);
INSERT INTO dv_special_day (calendar, day, caption, color) VALUES
    ('SI', '20240101', 'Novo leto', '$00C0C0FF'),
    ('SI', '20240208', 'Prešernov dan', '$00C0C0FF'),
    ('SI', '20240401', 'Velikonočni ponedeljek', '$00C0C0FF'),
    ('SI', '20240501', 'Praznik dela', '$00C0C0FF'),
    ('SI', '20240625', 'Dan državnosti', '$00C0C0FF'),
    ('SI', '20241225', 'Božič', '$00C0C0FF'),
    ('SI', '20241226', 'Dan samostojnosti in enotnosti', '$00C0C0FF');

-- The partner's page of the web application follows the invoice's partner.
INSERT INTO dv_web_page (name, content) VALUES
    ('partner.html', '<!DOCTYPE html><html lang="sl"><head><meta charset="utf-8"><title>Partner</title>
<style>body{font-family:sans-serif;margin:1.2em;color:#234}h1{color:#2a6f97;font-size:1.3em}</style></head>
<body><h1>Partner</h1><p id="partner"></p>
<script>
var id = new URLSearchParams(location.search).get("id") || "";
document.getElementById("partner").textContent = "Kartica partnerja " + id;
</script></body></html>');

INSERT INTO ksScreenView (ksScreenViewId, ksScreenId, Master_ksScreenViewId, ksViewId, ksLayoutId, Detail_ksViewId,
                          Detail_ksLayoutId, Caption, FOrder, ScreenViewType, isDetail, isSubDetail, DisplayType,
                          Visible, MasterConnections, FrameMinimized, AlwaysShowOnLayer, ShowTabWhenAlone) VALUES
    (380, 13, 4, NULL, NULL, NULL, NULL, 'Dokument', 10, '5', '0', '0', '0', '1',
     'Instance_ksViewId=30' || char(10) || 'Instance_PositionId=$RacunId$', '0', '4', '1'),
    (381, 13, 4, NULL, NULL, NULL, NULL, 'Partner', 11, '3', '0', '0', '0', '1',
     'pages/partner.html?id=$PartnerId$', '0', '4', '1');
