-- The invoices' activities that the client carries out by their program code, in the record menu: the
-- bank's B2B receive (its bookings: 086), the two batch imports
-- of documents from a folder the user picks (one signs each PDF first), a document made from the row's
-- report, the report's example print and the web application's parameters.
INSERT INTO ksObjectActivity (ksObjectActivityId, ksObjectId, ksViewId, Code, Caption, Hint, FOrder, ksActivityId,
                              DoBeforeExecute, DoAfterExecute, ShowOnEdit, ShowOnEditView, ShowOnView, ksImageIndexId,
                              SupportsFourEyesPrinciple, ProgCode, Params) VALUES
    (490, 1, 30, 'PREVZEM_B2B', 'Prevzem sporočil B2B', 'Prevzame sporočila, ki čakajo v storitvi B2B', 20, 30, '0',
     '0', '0', '0', '2', 2, '0', 'B2BWSRECEIVE', 'PARAM_REPORTGROUPTYPE=1'),
    (491, 1, 30, 'UVOZ_PODPIS', 'Uvoz in podpis PDF', 'Podpiše in uvozi datoteke PDF iz izbrane mape', 21, 30, '0',
     '0', '0', '0', '2', 8, '0', 'IMPORTANDSIGNPFD', 'ksReportId=340'),
    (492, 1, 30, 'UVOZ_DOKUMENTOV', 'Uvoz dokumentov', 'Uvozi dokumente iz izbrane mape', 22, 30, '0', '0', '0', '0',
     '2', 8, '0', 'GENIMPDOCS', NULL),
    (493, 1, 30, 'IZDELAJ_DOKUMENT', 'Izdelaj dokument', 'Dokument iz poročila, ki ga navaja vrstica', 23, 30, '0',
     '0', '0', '0', '2', 8, '0', 'IWFCREATEDOC', NULL),
    (494, 1, 30, 'PRIMER_IZPISA', 'Primer izpisa', 'Primer izpisa poročila vrstice', 24, 30, '0', '0', '0', '0', '2',
     8, '0', 'EXAMPLEPRINT', NULL),
    (495, 1, 30, 'SPLETNI_PARAMETRI', 'Parametri spletne aplikacije', 'Parametri spletne aplikacije, nato osvežitev',
     25, 30, '0', '0', '0', '0', '2', 2, '0', 'SET_WEBAPP_PARAMS', NULL);
INSERT INTO ksScreenViewObjAct (ksScreenViewObjActId, ksScreenViewId, ksObjectActivityId, FOrder, ShowOnView) VALUES
    (490, 4, 490, 20, '2'), (491, 4, 491, 21, '2'), (492, 4, 492, 22, '2'), (493, 4, 493, 23, '2'),
    (494, 4, 494, 24, '2'), (495, 4, 495, 25, '2');
