-- Template texts of the document editor (request 152): per view a list of texts, each an rvxml fragment
-- whose "field" markers the editor fills from its record when it inserts the text.
CREATE TABLE dv_template_text (id INTEGER PRIMARY KEY, ksViewId INTEGER NOT NULL, FOrder INTEGER NOT NULL,
                               caption TEXT NOT NULL, rvxml TEXT NOT NULL);
INSERT INTO dv_template_text (id, ksViewId, FOrder, caption, rvxml) VALUES
    (1, 1, 1, 'Nagovor',
     '<?xml version="1.0" encoding="UTF-8"?><rvxml><style units="twips"><font underlinecolor="clNone" name="Normal" unicode="1" /><font underlinecolor="clNone" name="Poudarjeno" bold="1" unicode="1" /><para borderintwidth="15" borderwidth="15" name="Left" /></style><document><utext textstyleno="0" parastyleno="0">Spoštovani </utext><utext textstyleno="1" parastyleno="0" br="0">§field:Naziv§</utext><utext textstyleno="0" parastyleno="0" br="0">,</utext></document></rvxml>'),
    (2, 1, 2, 'Pozdrav',
     '<?xml version="1.0" encoding="UTF-8"?><rvxml><style units="twips"><font underlinecolor="clNone" name="Normal" unicode="1" /><para borderintwidth="15" borderwidth="15" name="Left" /></style><document><utext textstyleno="0" parastyleno="0">Lep pozdrav iz Ljubljane.</utext></document></rvxml>'),
    (3, 30, 1, 'Plačilni pogoji',
     '<?xml version="1.0" encoding="UTF-8"?><rvxml><style units="twips"><font underlinecolor="clNone" name="Normal" unicode="1" /><para borderintwidth="15" borderwidth="15" name="Left" /></style><document><utext textstyleno="0" parastyleno="0">Račun §field:Stevilka§ plačajte v osmih dneh.</utext></document></rvxml>');
