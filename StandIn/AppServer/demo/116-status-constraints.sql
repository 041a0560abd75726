-- A confirmed invoice's status checks the fields' constraints: there its due date is obligatory, and the
-- form paints it so.
UPDATE ksViewSpec SET Value_Obligatory = '6', Value_ObligatoryErrMsg = 'Potrjen račun mora imeti rok plačila.'
 WHERE ksViewId = 30 AND FieldName = 'DatumZapadlosti';
