#include "Client/session/TksDM.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"

namespace {

const QChar SectionSign(0x00A7);

// The current ksSfk row's column as text; "" for a column the cached table does not have.
QString SfkText(TClientDataSet *sfk, const char *column)
{
    const TField *field = sfk->FindField(QString::fromLatin1(column));
    return field ? field->AsString() : QString();
}

int SfkInt(TClientDataSet *sfk, const char *column, int empty)
{
    bool ok = false;
    const int value = SfkText(sfk, column).trimmed().toInt(&ok);
    return ok ? value : empty;
}

// What a lookup and an SQL combo take alike from the kind's row: lengths, ids, prefix key, SQL filter, the
// field's place and the lookup table's columns. Cut shortens the texts a control keeps (the combo's 255).
template <class Control, class Cut>
void CustomizeFromSfk(Control *c, TClientDataSet *sfk, TClientDataSet *variableTable, int Kind, int ksViewSpecId,
                      int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId, bool IsOnFilter, int ksProgtreeId,
                      int Original_ksProgtreeId, Cut cut)
{
    TClientDataSetRecords variables(variableTable);
    TRecordSource *variableSource = variableTable->Active() ? &variables : nullptr;
    auto resolved = [&](const QString &text) { return text.isEmpty() ? text : ResolveVariableText(text, variableSource); };
    c->IsOnFilter = IsOnFilter;
    c->KeyLength = SfkInt(sfk, "KeyLength", 0);
    c->TextLength = SfkInt(sfk, "TextLength", 0);
    c->ksProgramModuleId = SfkInt(sfk, "ksProgramModuleId", -1);
    c->ksSfkId = Kind;
    c->ksViewId = SfkInt(sfk, "ksViewId", -1);
    c->LookupPrefixKey = cut(resolved(SfkText(sfk, "PrefixKey")));
    c->LookupSQLFilter = resolved(SfkText(sfk, "SQLFilter"));
    c->ksViewSpecId = ksViewSpecId;
    c->ksScreenViewId = ksScreenViewId;
    c->ksScreenViewLayoutId = ksScreenViewLayoutId;
    c->ksLayoutId = ksLayoutId;
    c->ksProgtreeId = ksProgtreeId;
    c->Original_ksProgtreeId = Original_ksProgtreeId;
    c->LookupTableName = cut(SfkText(sfk, "TableName"));
    c->LookupAliasField = cut(SfkText(sfk, "AliasField").section(QLatin1Char(';'), 0, 0));
    c->LookupPrefixKeyField = cut(SfkText(sfk, "PrefixKeyField"));
    c->LookupKeyField = cut(SfkText(sfk, "KeyField"));
    c->LookupCaptionFields = SfkText(sfk, "CaptionFields").split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The lookup item of request 23 for a lookup or an SQL combo: the kind, prefix key, value and the filter
// of the field's place.
template <class Control>
IXMLLookup AddRequestItem(const IXMLBody &Body, const Control &c, const QString &Value, bool SearchOnAlias,
                          const QString &FieldValues)
{
    const IXMLLookup item = Body.Lookup().Add();
    item.Set_ksSfkId(c.ksSfkId);
    item.Set_PrefixKey(c.LookupPrefixKey);
    item.Set_Value(Value);
    item.Set_SearchOnAlias(SearchOnAlias);
    item.Set_Handled(false);
    item.Set_IsOnFilter(c.IsOnFilter);
    item.Set_SQLFilter_FieldValues(FieldValues);
    item.Set_SQLFilter_ksViewSpecId(c.ksViewSpecId);
    item.Set_SQLFilter_ksScreenViewId(c.ksScreenViewId);
    item.Set_SQLFilter_ksScreenViewLayoutId(c.ksScreenViewLayoutId);
    item.Set_SQLFilter_ksLayoutId(c.ksLayoutId);
    item.Set_SQLFilterType(c.LookupSQLFilterType);
    return item;
}

QString Keep(const QString &text) { return text; }
// The combo's texts hold at most 255 characters.
QString Cut255(const QString &text) { return text.left(255); }

} // namespace

bool TksDM::CustomizeSQLLookup(QObject * /*Sender*/, TkSQLLookup *Lookup, int Kind, int ksViewSpecId,
                               int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId,
                               const QString &FieldCaption, bool IsOnFilter, int ksProgtreeId,
                               int Original_ksProgtreeId)
{
    if (!LocateSfk(Kind))
        return false;
    TClientDataSet *sfk = ksSfkCDS.get();
    CustomizeFromSfk(Lookup, sfk, ksVariableCDS.get(), Kind, ksViewSpecId, ksScreenViewId, ksScreenViewLayoutId,
                     ksLayoutId, IsOnFilter, ksProgtreeId, Original_ksProgtreeId, Keep);
    Lookup->OnGetLookupValue = [this](QObject *, TkSQLLookup *sender, int, int, int, int, int, int, int, int, int,
                                      const QString &, int, const QString &searchValue, bool searchOnAlias, TDateTime,
                                      QString &key, QString &alias, QString &text, QString &image) {
        (searchOnAlias ? alias : key) = searchValue;
        GetLookupValue(sender, searchOnAlias, key, alias, text, image);
        // An answer always carries an image number; without one (a failed or empty answer) nothing was found
        // and the control keeps the text as typed.
        if (image.isEmpty())
            key.clear();
    };
    Lookup->ksDMxId = SfkInt(sfk, "ksDMxId", -1);
    Lookup->ksScreenId = SfkInt(sfk, "ksScreenId", -1);

    // A history date is a date, a field of the record that holds one, or a text of variables giving one.
    Lookup->HistoryDateValue = 0;
    Lookup->HistoryDateField.clear();
    const QString historyDate = SfkText(sfk, "HistoryDate");
    if (historyDate.contains(SectionSign)) {
        Lookup->HistoryDateValue = ParseYmdText(PretvoriPrekoVsehSpremenljivk(nullptr, QString(), nullptr, historyDate, true));
    } else if (!historyDate.isEmpty()) {
        Lookup->HistoryDateValue = ParseYmdText(historyDate);
        if (Lookup->HistoryDateValue.Value() == 0)
            Lookup->HistoryDateField = historyDate;
    }
    Lookup->Caption = FieldCaption;
    return true;
}

bool TksDM::CustomizeSQLDBCombo(QObject * /*Sender*/, TkSQLDBComboBox *Combo, int Kind, int ksViewSpecId,
                                int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId,
                                const QString & /*FieldCaption*/, bool IsOnFilter, int ksProgtreeId,
                                int Original_ksProgtreeId)
{
    if (!LocateSfk(Kind))
        return false;
    TClientDataSet *sfk = ksSfkCDS.get();
    CustomizeFromSfk(Combo, sfk, ksVariableCDS.get(), Kind, ksViewSpecId, ksScreenViewId, ksScreenViewLayoutId,
                     ksLayoutId, IsOnFilter, ksProgtreeId, Original_ksProgtreeId, Cut255);
    Combo->OnGetComboValues = [this](TkSQLDBComboBox *sender, int, int, int, int, int, int, int, int, int,
                                     const QString &, int, QString &key, QString &alias, QString &text,
                                     QString &image) { GetComboValues(sender, key, alias, text, image); };
    Combo->LookupImageIndexField = Cut255(SfkText(sfk, "ImageIndexField"));
    if (sfk->FindField(QStringLiteral("TreeIsLeafField"))) {
        Combo->LookupTreeIsLeafField = Cut255(SfkText(sfk, "TreeIsLeafField"));
        Combo->LookupTreeDDResult = Cut255(SfkText(sfk, "TreeDDResult"));
    }
    return true;
}

void TksDM::GetComboValues(TkSQLDBComboBox *Sender, QString &KeyValue, QString &AliasValue, QString &TextValue,
                           QString &ImageIndexValue)
{
    TXMLDocument doc;
    IXMLRequest request = GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_ksProgramModuleId(Sender->ksProgramModuleId);
    SetToRequest(request, 23, Sender->ksViewId, -1);
    body.Set_ksProgTreeId(Sender->ksProgtreeId);
    body.Set_Original_ksProgTreeId(Sender->Original_ksProgtreeId);
    AddRequestItem(body, *Sender, QStringLiteral("GET_WHOLE_CODE_LIST"), false, Sender->LookupSQLFilter_FieldValues);
    if (!DoServerRequest(request, QString(), Sender->parent()))
        return;
    const IXMLLookupList answers = request.Body().Lookup();
    if (answers.Count() == 0)
        return;
    const IXMLLookup answer = answers[0];
    KeyValue = answer.kValue();
    AliasValue = DoLocalizeFromEnc(answer.AnswerCode());
    TextValue = DoLocalizeFromEnc(answer.Caption());
    ImageIndexValue = answer.ksImageIndexId();
}

IXMLLookup TksDM::AddLookupItem(const IXMLBody &Body, const TkSQLLookup &Lookup, const QString &Value,
                                bool SearchOnAlias, const QString &FieldValues)
{
    const IXMLLookup item = AddRequestItem(Body, Lookup, Value, SearchOnAlias, FieldValues);
    item.Set_HistoryDateValue(DateTimeToStoredText(true, true, Lookup.HistoryDateValue));
    return item;
}

void TksDM::GetLookupValue(TkSQLLookup *Sender, bool SearchOnAlias, QString &KeyValue, QString &AliasValue,
                           QString &TextValue, QString &ImageIndexValue)
{
    TXMLDocument doc;
    IXMLRequest request = GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_ksProgramModuleId(Sender->ksProgramModuleId);
    SetToRequest(request, 23, Sender->ksViewId, -1);
    body.Set_ksProgTreeId(Sender->ksProgtreeId);
    body.Set_Original_ksProgTreeId(Sender->Original_ksProgtreeId);
    AddLookupItem(body, *Sender, SearchOnAlias ? AliasValue : KeyValue, SearchOnAlias,
                  Sender->LookupSQLFilter_FieldValues);
    if (!DoServerRequest(request, QString(), Sender->parent()))
        return;
    const IXMLLookupList answers = request.Body().Lookup();
    if (answers.Count() == 0)
        return;
    const IXMLLookup answer = answers[0];
    KeyValue = answer.kValue();
    AliasValue = DoLocalizeFromEnc(answer.AnswerCode());
    TextValue = DoLocalizeFromEnc(answer.Caption());
    bool ok = false;
    const int imageId = answer.ksImageIndexId().toInt(&ok);
    ImageIndexValue = QString::number(ok ? GetImageIndex(imageId) : -1);
}
