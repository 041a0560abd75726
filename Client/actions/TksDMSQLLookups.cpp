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

} // namespace

bool TksDM::CustomizeSQLLookup(QObject * /*Sender*/, TkSQLLookup *Lookup, int Kind, int ksViewSpecId,
                               int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId,
                               const QString &FieldCaption, bool IsOnFilter, int ksProgtreeId,
                               int Original_ksProgtreeId)
{
    if (!LocateSfk(Kind))
        return false;
    TClientDataSet *sfk = ksSfkCDS.get();
    TClientDataSetRecords variables(ksVariableCDS.get());
    TRecordSource *variableSource = ksVariableCDS->Active() ? &variables : nullptr;
    auto resolved = [&](const QString &text) { return text.isEmpty() ? text : ResolveVariableText(text, variableSource); };

    Lookup->IsOnFilter = IsOnFilter;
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
    Lookup->KeyLength = SfkInt(sfk, "KeyLength", 0);
    Lookup->TextLength = SfkInt(sfk, "TextLength", 0);
    Lookup->ksProgramModuleId = SfkInt(sfk, "ksProgramModuleId", -1);
    Lookup->ksDMxId = SfkInt(sfk, "ksDMxId", -1);
    Lookup->ksSfkId = Kind;
    Lookup->ksScreenId = SfkInt(sfk, "ksScreenId", -1);
    Lookup->ksViewId = SfkInt(sfk, "ksViewId", -1);
    Lookup->LookupPrefixKey = resolved(SfkText(sfk, "PrefixKey"));
    Lookup->LookupSQLFilter = resolved(SfkText(sfk, "SQLFilter"));
    Lookup->ksViewSpecId = ksViewSpecId;
    Lookup->ksScreenViewId = ksScreenViewId;
    Lookup->ksScreenViewLayoutId = ksScreenViewLayoutId;
    Lookup->ksLayoutId = ksLayoutId;
    Lookup->ksProgtreeId = ksProgtreeId;
    Lookup->Original_ksProgtreeId = Original_ksProgtreeId;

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
    Lookup->LookupTableName = SfkText(sfk, "TableName");
    Lookup->LookupAliasField = SfkText(sfk, "AliasField").section(QLatin1Char(';'), 0, 0);
    Lookup->LookupPrefixKeyField = SfkText(sfk, "PrefixKeyField");
    Lookup->LookupKeyField = SfkText(sfk, "KeyField");
    Lookup->LookupCaptionFields = SfkText(sfk, "CaptionFields").split(QLatin1Char(';'), Qt::SkipEmptyParts);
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
    TClientDataSetRecords variables(ksVariableCDS.get());
    TRecordSource *variableSource = ksVariableCDS->Active() ? &variables : nullptr;
    auto resolved = [&](const QString &text) { return text.isEmpty() ? text : ResolveVariableText(text, variableSource); };
    // The combo's texts hold at most 255 characters.
    auto cut = [](const QString &text) { return text.left(255); };

    Combo->IsOnFilter = IsOnFilter;
    Combo->OnGetComboValues = [this](TkSQLDBComboBox *sender, int, int, int, int, int, int, int, int, int,
                                     const QString &, int, QString &key, QString &alias, QString &text,
                                     QString &image) { GetComboValues(sender, key, alias, text, image); };
    Combo->KeyLength = SfkInt(sfk, "KeyLength", 0);
    Combo->TextLength = SfkInt(sfk, "TextLength", 0);
    Combo->ksProgramModuleId = SfkInt(sfk, "ksProgramModuleId", -1);
    Combo->ksSfkId = Kind;
    Combo->ksViewId = SfkInt(sfk, "ksViewId", -1);
    Combo->LookupPrefixKey = cut(resolved(SfkText(sfk, "PrefixKey")));
    Combo->LookupSQLFilter = resolved(SfkText(sfk, "SQLFilter"));
    Combo->ksViewSpecId = ksViewSpecId;
    Combo->ksScreenViewId = ksScreenViewId;
    Combo->ksScreenViewLayoutId = ksScreenViewLayoutId;
    Combo->ksLayoutId = ksLayoutId;
    Combo->ksProgtreeId = ksProgtreeId;
    Combo->Original_ksProgtreeId = Original_ksProgtreeId;
    Combo->LookupTableName = cut(SfkText(sfk, "TableName"));
    Combo->LookupAliasField = cut(SfkText(sfk, "AliasField").section(QLatin1Char(';'), 0, 0));
    Combo->LookupImageIndexField = cut(SfkText(sfk, "ImageIndexField"));
    Combo->LookupPrefixKeyField = cut(SfkText(sfk, "PrefixKeyField"));
    Combo->LookupKeyField = cut(SfkText(sfk, "KeyField"));
    if (sfk->FindField(QStringLiteral("TreeIsLeafField"))) {
        Combo->LookupTreeIsLeafField = cut(SfkText(sfk, "TreeIsLeafField"));
        Combo->LookupTreeDDResult = cut(SfkText(sfk, "TreeDDResult"));
    }
    Combo->LookupCaptionFields = SfkText(sfk, "CaptionFields").split(QLatin1Char(';'), Qt::SkipEmptyParts);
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
    const IXMLLookup item = body.Lookup().Add();
    item.Set_ksSfkId(Sender->ksSfkId);
    item.Set_PrefixKey(Sender->LookupPrefixKey);
    item.Set_Value(QStringLiteral("GET_WHOLE_CODE_LIST"));
    item.Set_SearchOnAlias(false);
    item.Set_Handled(false);
    item.Set_IsOnFilter(Sender->IsOnFilter);
    item.Set_SQLFilter_FieldValues(Sender->LookupSQLFilter_FieldValues);
    item.Set_SQLFilter_ksViewSpecId(Sender->ksViewSpecId);
    item.Set_SQLFilter_ksScreenViewId(Sender->ksScreenViewId);
    item.Set_SQLFilter_ksScreenViewLayoutId(Sender->ksScreenViewLayoutId);
    item.Set_SQLFilter_ksLayoutId(Sender->ksLayoutId);
    item.Set_SQLFilterType(Sender->LookupSQLFilterType);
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
    const IXMLLookup item = Body.Lookup().Add();
    item.Set_ksSfkId(Lookup.ksSfkId);
    item.Set_PrefixKey(Lookup.LookupPrefixKey);
    item.Set_HistoryDateValue(DateTimeToStoredText(true, true, Lookup.HistoryDateValue));
    item.Set_Value(Value);
    item.Set_SearchOnAlias(SearchOnAlias);
    item.Set_Handled(false);
    item.Set_IsOnFilter(Lookup.IsOnFilter);
    item.Set_SQLFilter_FieldValues(FieldValues);
    item.Set_SQLFilter_ksViewSpecId(Lookup.ksViewSpecId);
    item.Set_SQLFilter_ksScreenViewId(Lookup.ksScreenViewId);
    item.Set_SQLFilter_ksScreenViewLayoutId(Lookup.ksScreenViewLayoutId);
    item.Set_SQLFilter_ksLayoutId(Lookup.ksLayoutId);
    item.Set_SQLFilterType(Lookup.LookupSQLFilterType);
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
