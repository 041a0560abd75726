/*
 * Sets up lookup controls and SQL combos from a row of the ksSfk table and answers their value
 * questions through server request 23. A Customize method makes the kind's row current, copies its
 * columns into the control and installs a handler that calls back into the data module. The
 * handler later builds its request from the fields stored in the control, so a control must be
 * customized before it can ask. Combo questions travel in the shared WorkRequest, which is put
 * back afterwards, while each lookup question gets a request of its own. A lookup answer with
 * several keys separated by ";" leads to a pick in the input wizard.
 */
#include "Client/session/TksDM.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/actions/kLookupFilterValues.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Screen.h"
#include "Platform/xml/XMLDocument.h"


namespace {

const QChar SectionSign(0x00A7);

// The current ksSfk row's column as text; "" for a column the cached table does not have.
QString SfkText(TClientDataSet *sfk, const char *column)
{
    const TField *field = sfk->FindField(QString::fromLatin1(column));
    return field ? field->AsString() : QString();
}

// A missing column, a blank text and a text that is no number give `empty`; " 12 " gives 12.
// Callers pass 0 for lengths and -1 for ids, so an absent id stays distinct from id 0.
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
    // This wrapper lives on the stack, so the variables are resolved here, while customizing, and
    // the control keeps the finished texts. A variable that changes later does not reach a control
    // that is already set up.
    TClientDataSetRecords variables(variableTable);
    // An inactive variable table cannot be read, so the resolver then gets no record source at
    // all.
    TRecordSource *variableSource = variableTable->Active() ? &variables : nullptr;
    auto resolved = [&](const QString &text) { return text.isEmpty() ? text : ResolveVariableText(text, variableSource); };
    c->IsOnFilter = IsOnFilter;
    c->KeyLength = SfkInt(sfk, "KeyLength", 0);
    c->TextLength = SfkInt(sfk, "TextLength", 0);
    c->ksProgramModuleId = SfkInt(sfk, "ksProgramModuleId", -1);
    c->ksSfkId = Kind;
    c->ksViewId = SfkInt(sfk, "ksViewId", -1);
    // The cut comes after the variables are resolved, so the combo's limit holds for the final
    // text and not for the template.
    c->LookupPrefixKey = cut(resolved(SfkText(sfk, "PrefixKey")));
    // The filter is not cut, for a combo either: a shortened one could end in the middle of a
    // condition or a field name.
    c->LookupSQLFilter = resolved(SfkText(sfk, "SQLFilter"));
    c->ksViewSpecId = ksViewSpecId;
    c->ksScreenViewId = ksScreenViewId;
    c->ksScreenViewLayoutId = ksScreenViewLayoutId;
    c->ksLayoutId = ksLayoutId;
    c->ksProgtreeId = ksProgtreeId;
    c->Original_ksProgtreeId = Original_ksProgtreeId;
    c->LookupTableName = cut(SfkText(sfk, "TableName"));
    // The column may list several alias fields, but a control searches on one: "A;B" gives "A".
    c->LookupAliasField = cut(SfkText(sfk, "AliasField").section(QLatin1Char(';'), 0, 0));
    c->LookupPrefixKeyField = cut(SfkText(sfk, "PrefixKeyField"));
    c->LookupKeyField = cut(SfkText(sfk, "KeyField"));
    // Empty parts are dropped, so "A;;B;" gives the two fields A and B.
    c->LookupCaptionFields = SfkText(sfk, "CaptionFields").split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// The lookup item of request 23 for a lookup or an SQL combo: the kind, prefix key, value and the filter
// of the field's place.
template <class Control>
IXMLLookup AddRequestItem(const IXMLBody &Body, const Control &c, const QString &Value, bool SearchOnAlias,
                          const QString &FieldValues)
{
    // The item is already in the body's list when it is returned; the setters write into the
    // request itself, and a caller can go on filling it, as AddLookupItem does.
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

// The cut for lookups, which changes nothing: their texts have no length limit here.
QString Keep(const QString &text) { return text; }
// The combo's texts hold at most 255 characters.
QString Cut255(const QString &text) { return text.left(255); }

} // namespace

namespace {

// The image-list index of an answer's image id, as text ("-1" when unknown).
QString ImageIndexText(TksDM &dm, const QString &imageId)
{
    // A blank or unreadable id gives "-1" without asking for an index, so the result is never an
    // empty text. LookupValueHandler relies on that, because it takes an empty image for "nothing
    // found".
    bool ok = false;
    const int id = imageId.trimmed().toInt(&ok);
    return QString::number(ok ? dm.GetImageIndex(id) : -1);
}

// The lookup columns a combo does not have: history date, tree, mask, images, the handlers.
void CustomizeLookupOnly(TksDM &dm, TkSQLLookup *Lookup, TClientDataSet *sfk, const QString &FieldCaption)
{
    Lookup->ksDMxId = SfkInt(sfk, "ksDMxId", -1);
    Lookup->ksScreenId = SfkInt(sfk, "ksScreenId", -1);
    Lookup->LookupImageIndexField = SfkText(sfk, "ImageIndexField");
    // This one column decides for both tree fields: where the cached table lacks it, the control
    // keeps the values it had.
    if (sfk->FindField(QStringLiteral("TreeIsLeafField"))) {
        Lookup->LookupTreeIsLeafField = SfkText(sfk, "TreeIsLeafField");
        Lookup->LookupTreeDDResult = SfkText(sfk, "TreeDDResult");
    }
    // Without a mask neither setting is touched, so the control keeps its former length limit and
    // edit mask.
    const QString mask = SfkText(sfk, "EditMask");
    if (!mask.isEmpty()) {
        Lookup->SetMaxLength(dm.TvoriMaxLength(mask, nullptr));
        Lookup->SetEditMask(dm.TvoriEditMask(mask, nullptr));
    }
    bool ok = false;
    int imageId = SfkText(sfk, "ksImageIndexId").trimmed().toInt(&ok);
    Lookup->ImageIndex = ok ? dm.GetImageIndex(imageId) : -1;
    imageId = SfkText(sfk, "Selected_ksImageIndexId").trimmed().toInt(&ok);
    Lookup->SelectedIndex = ok ? dm.GetImageIndex(imageId) : -1;

    // A history date is a date, a field of the record that holds one, or a text of variables giving one.
    Lookup->HistoryDateValue = 0;
    // Value and field are both reset first, so a lookup that is customized again for another kind
    // does not keep the earlier kind's date.
    Lookup->HistoryDateField.clear();
    const QString historyDate = SfkText(sfk, "HistoryDate");
    // Texts with variables are tested first. Left to the next branch, the unresolved text would
    // give no date and be stored as a field name.
    if (historyDate.contains(SectionSign)) {
        Lookup->HistoryDateValue = ParseYmdText(dm.PretvoriPrekoVsehSpremenljivk(nullptr, QString(), nullptr, historyDate, true));
    } else if (!historyDate.isEmpty()) {
        Lookup->HistoryDateValue = ParseYmdText(historyDate);
        // A parse result of 0 means the text is no date, so it is taken as the name of the
        // record's field. At most one of value and field is set when this block ends.
        if (Lookup->HistoryDateValue.Value() == 0)
            Lookup->HistoryDateField = historyDate;
    }
    // The tree of the chooser: a number of its look, none for 0 or no number.
    const int tree = SfkInt(sfk, "HasChildren", 0);
    // The number gives two settings: 3 means a tree with look 3, while 0 or a blank means no tree,
    // with the look left at 1.
    Lookup->HasChildren = tree != 0;
    Lookup->ShowTreeInDropDown = tree != 0 ? tree : 1;

    Lookup->Caption = FieldCaption;
    // The handlers hold a reference to the data module, so it must live as long as the control can
    // call them.
    Lookup->OnDropDown = [&dm](QObject *sender) { dm.ShowDropDown(sender); };
    Lookup->OnEdit = [&dm](QObject *sender) { dm.ShowEdit(sender); };
    Lookup->RepositionComps();
    // The column is read only while the data module's flag is set; otherwise the control's own
    // setting stands.
    if (dm.KeyValueNotAlwaysExists_Je)
        Lookup->KeyValueNotAlwaysExists = SfkText(sfk, "KeyValueNotAlwaysExists") == QLatin1String("1");
}

// The lookup's value question: the search value goes in as the key or the alias; an answer always carries
// an image number, so without one (a failed or empty answer) nothing was found and the control keeps the
// text as typed.
template <class Ask> TkOnGetLookupValue LookupValueHandler(Ask ask)
{
    // The ids passed by the control are ignored, since the same values were stored in it while
    // customizing and are read from `sender`. `ask` is captured by copy because the handler
    // outlives the call that made it.
    return [ask](QObject *, TkSQLLookup *sender, int, int, int, int, int, int, int, int, int, const QString &, int,
                 const QString &searchValue, bool searchOnAlias, TDateTime, QString &key, QString &alias, QString &text,
                 QString &image) {
        (searchOnAlias ? alias : key) = searchValue;
        // `ask` returns no result, so the image text is the sign of success. A cancelled pick in
        // ChooseOneMatch empties that text too, and so ends here as nothing found.
        ask(sender, searchOnAlias, key, alias, text, image);
        if (image.isEmpty())
            key.clear();
    };
}

} // namespace

// Returns false, with the control untouched, when the kind cannot be located. The handler
// installed here delivers the image as an index into the image list.
bool TksDM::CustomizeSQLLookup(QObject * /*Sender*/, TkSQLLookup *Lookup, int Kind, int ksViewSpecId,
                               int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId,
                               const QString &FieldCaption, bool IsOnFilter, int ksProgtreeId,
                               int Original_ksProgtreeId)
{
    // LocateSfk sets the current row of the shared ksSfkCDS, and the column reads below depend on
    // it. Nothing in between may move that table to another row.
    if (!LocateSfk(Kind))
        return false;
    TClientDataSet *sfk = ksSfkCDS.get();
    CustomizeFromSfk(Lookup, sfk, ksVariableCDS.get(), Kind, ksViewSpecId, ksScreenViewId, ksScreenViewLayoutId,
                     ksLayoutId, IsOnFilter, ksProgtreeId, Original_ksProgtreeId, Keep);
    Lookup->OnGetLookupValue = LookupValueHandler([this](TkSQLLookup *sender, bool onAlias, QString &key, QString &alias,
                                                         QString &text, QString &image) {
        GetLookupValue(sender, onAlias, key, alias, text, image);
    });
    CustomizeLookupOnly(*this, Lookup, sfk, FieldCaption);
    return true;
}

// Does the same set-up and then exchanges the value handler. The difference lies in the image of a
// single match, which GetLookupValueNew passes on as the server's image id instead of a list
// index.
bool TksDM::CustomizeSQLLookupNew(QObject *Sender, TkSQLLookup *Lookup, int Kind, int ksViewSpecId,
                                  int ksScreenViewId, int ksScreenViewLayoutId, int ksLayoutId,
                                  const QString &FieldCaption, bool IsOnFilter, int ksProgtreeId,
                                  int Original_ksProgtreeId)
{
    if (!CustomizeSQLLookup(Sender, Lookup, Kind, ksViewSpecId, ksScreenViewId, ksScreenViewLayoutId, ksLayoutId,
                            FieldCaption, IsOnFilter, ksProgtreeId, Original_ksProgtreeId))
        return false;
    // This must follow the call above, which installs its own handler and would overwrite this
    // one.
    Lookup->OnGetLookupValue = LookupValueHandler([this](TkSQLLookup *sender, bool onAlias, QString &key, QString &alias,
                                                         QString &text, QString &image) {
        GetLookupValueNew(sender, onAlias, key, alias, text, image);
    });
    return true;
}

// Shares the common columns with the lookups, but its texts are cut to 255 characters. Its handler
// calls GetComboValues directly, without LookupValueHandler, so an empty image does not clear the
// key here.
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

// Asks for the combo's whole code list at once. The four texts are written only from the first
// answer item; with no work request, a failed request or an empty reply they stay as the caller
// passed them.
void TksDM::GetComboValues(TkSQLDBComboBox *Sender, QString &KeyValue, QString &AliasValue, QString &TextValue,
                           QString &ImageIndexValue)
{
    // Leaves before the cursor changes, because the guard that resets it does not exist yet.
    if (WorkRequest.IsNull())
        return;
    const IXMLBody body = WorkRequest.Body();
    SetScreenCursor(crHourGlass);
    body.Set_ksProgramModuleId(Sender->ksProgramModuleId);
    SetToWorkRequest(23, Sender->ksViewId, -1);
    // The work request serves every caller: its tree ids and its Lookup list are put back on every path.
    const int treeId = StrToIntDef(body.ChildValue("ksProgTreeId").trimmed(), -1);
    const int originalTreeId = StrToIntDef(body.ChildValue("Original_ksProgTreeId").trimmed(), -1);
    // The reply replaces the document: the body is read again.
    const auto restore = ScopeGuard([&] {
        const IXMLBody now = WorkRequest.Body();
        now.Lookup().Clear();
        now.Set_ksProgTreeId(treeId);
        now.Set_Original_ksProgTreeId(originalTreeId);
        SetScreenCursor(crDefault);
    });
    body.Set_ksProgTreeId(Sender->ksProgtreeId);
    body.Set_Original_ksProgTreeId(Sender->Original_ksProgtreeId);
    // The fixed text takes the place of a search value. Unlike AddLookupItem, this item carries no
    // history date.
    AddRequestItem(body, *Sender, QStringLiteral("GET_WHOLE_CODE_LIST"), false,
                   LookupFilterFieldValues(Sender, Sender->LookupSQLFilter, Sender->LookupSQLFilter_FieldValues,
                                           Sender->DataSource(), false));
    if (!DoServerRequest(WorkRequest, QString(), Sender->parent()))
        return;
    const IXMLLookupList answers = WorkRequest.Body().Lookup();
    if (answers.Count() == 0)
        return;
    const IXMLLookup answer = answers[0];
    KeyValue = answer.kValue();
    AliasValue = DoLocalizeFromEnc(answer.AnswerCode());
    TextValue = DoLocalizeFromEnc(answer.Caption());
    ImageIndexValue = answer.ksImageIndexId();
}

// Adds the history date to the common item. It touches no request except through the body it is
// given, so it serves any request a caller has prepared.
IXMLLookup TksDM::AddLookupItem(const IXMLBody &Body, const TkSQLLookup &Lookup, const QString &Value,
                                bool SearchOnAlias, const QString &FieldValues)
{
    const IXMLLookup item = AddRequestItem(Body, Lookup, Value, SearchOnAlias, FieldValues);
    item.Set_HistoryDateValue(DateTimeToStoredText(true, true, Lookup.HistoryDateValue));
    return item;
}

namespace {

// Request 23 for one lookup; false when the request failed or brought no item. The four values come as
// the server wrote them (alias and text localised).
bool AskLookupValue(TksDM &dm, TkSQLLookup *Sender, bool SearchOnAlias, const QString &SearchValue, QString &KeyValue,
                    QString &AliasValue, QString &TextValue, QString &ImageIndexValue)
{
    // A document of its own leaves WorkRequest alone, so nothing has to be put back as in
    // GetComboValues. It is declared before the request that is built on it and is therefore
    // destroyed after it.
    TXMLDocument doc;
    IXMLRequest request = dm.GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_ksProgramModuleId(Sender->ksProgramModuleId);
    dm.SetToRequest(request, 23, Sender->ksViewId, -1);
    body.Set_ksProgTreeId(Sender->ksProgtreeId);
    body.Set_Original_ksProgTreeId(Sender->Original_ksProgtreeId);
    TksDM::AddLookupItem(body, *Sender, SearchValue, SearchOnAlias,
                         LookupFilterFieldValues(Sender, Sender->LookupSQLFilter, Sender->LookupSQLFilter_FieldValues,
                                                 Sender->DataSource(), false));
    if (!dm.DoServerRequest(request, QString(), Sender->parent()))
        return false;
    // The body is fetched anew because `body` was taken before the reply came in.
    const IXMLLookupList answers = request.Body().Lookup();
    if (answers.Count() == 0)
        return false;
    // One item is enough even for several matches: they come as lists separated by ";" inside its
    // four values.
    const IXMLLookup answer = answers[0];
    KeyValue = answer.kValue();
    AliasValue = dm.DoLocalizeFromEnc(answer.AnswerCode());
    TextValue = dm.DoLocalizeFromEnc(answer.Caption());
    ImageIndexValue = answer.ksImageIndexId();
    return true;
}

// Several matches: the user picks one in the input wizard. The four values become the chosen match's,
// or all empty on a cancel or a key that is not among the matches. ConvertImage turns its image id into
// the image-list index.
void ChooseOneMatch(TksDM &dm, const QString &SearchValue, bool ConvertImage, QString &KeyValue, QString &AliasValue,
                    QString &TextValue, QString &ImageIndexValue)
{
    // Empty parts are kept here, because a position ties the four lists together. With keys
    // "1;2;3" and texts "A;;C", the text C belongs to key 3; dropping the gap would give it to key
    // 2.
    const QStringList keys = KeyValue.split(QLatin1Char(';'));
    const QStringList aliases = AliasValue.split(QLatin1Char(';'));
    const QStringList texts = TextValue.split(QLatin1Char(';'));
    const QStringList images = ImageIndexValue.split(QLatin1Char(';'));
    QStringList display;
    bool anyText = false;
    for (int i = 0; i < keys.size(); ++i) {
        // A list shorter than the keys is allowed: value() gives an empty text past its end.
        const QString alias = aliases.value(i), text = texts.value(i);
        anyText = anyText || !alias.isEmpty() || !text.isEmpty();
        // Alias "A1" with text "Bolt" shows as "A1 - Bolt"; with one of them empty the other
        // stands alone, without the dash.
        if (!alias.isEmpty() && !text.isEmpty())
            display << alias + QStringLiteral(" - ") + text;
        else
            display << (alias.isEmpty() ? text : alias);
    }
    TInputValueRequest r;
    r.Title = dm.DoLocalize(440, QStringLiteral("Izbor"));
    r.SubTitle = dm.DoLocalize(437, QStringLiteral("Za vrednost \"%s1%\" je na voljo več rezultatov. Izberite pravega."),
                               {SearchValue});
    r.Sfk = 4;
    r.FieldCaption = dm.DoLocalize(439, QStringLiteral("Možni rezultati"));
    r.DisplayWidth = 40;
    // The wizard gets the keys as values and the display texts as captions, in the same order, so
    // r.Value comes back as a key.
    r.PickValues = KeyValue;
    // When no match has an alias or a text, the captions would all be blank, so the keys
    // themselves are shown.
    r.PickList = anyText ? display.join(QLatin1Char(';')) : KeyValue;
    r.Value = keys.value(0);
    r.EmptyOk = true;
    r.DoConvertOverVariables = true;
    // Anything but 1 counts as a cancel. indexOf gives -1 for a key outside the list and the first
    // position for a key that occurs twice.
    const int chosen = InputValueWizard(r) == 1 ? int(keys.indexOf(r.Value)) : -1;
    if (chosen < 0) {
        KeyValue.clear();
        AliasValue.clear();
        TextValue.clear();
        ImageIndexValue.clear();
        return;
    }
    KeyValue = keys.at(chosen);
    AliasValue = aliases.value(chosen);
    TextValue = texts.value(chosen);
    // A match without an image id becomes "-1" when converted and stays empty when not.
    ImageIndexValue = ConvertImage ? ImageIndexText(dm, images.value(chosen)) : images.value(chosen);
}

// The common path of both lookup methods. The answer is first read into local texts, so a failed
// or empty request leaves the caller's four values as they were.
void LookUpValue(TksDM &dm, TkSQLLookup *Sender, bool SearchOnAlias, bool ConvertSingleImage, QString &KeyValue,
                 QString &AliasValue, QString &TextValue, QString &ImageIndexValue)
{
    // A copy is needed: the caller's key and alias are overwritten below, while the wizard's
    // subtitle still has to show what was searched for.
    const QString searchValue = SearchOnAlias ? AliasValue : KeyValue;
    QString key, alias, text, image;
    if (!AskLookupValue(dm, Sender, SearchOnAlias, searchValue, key, alias, text, image))
        return;
    KeyValue = key;
    AliasValue = alias;
    TextValue = text;
    // A ";" in the key is the mark of several matches. A key without one, even an empty key, is
    // passed on as a single answer.
    if (!key.contains(QLatin1Char(';'))) {
        ImageIndexValue = ConvertSingleImage ? ImageIndexText(dm, image) : image;
        return;
    }
    // The raw list of image ids goes in, since ChooseOneMatch has to split it before it can
    // convert the chosen one.
    ImageIndexValue = image;
    // A picked match gets its image-list index for both callers; ConvertSingleImage matters only
    // for a single match.
    ChooseOneMatch(dm, searchValue, true, KeyValue, AliasValue, TextValue, ImageIndexValue);
}

} // namespace

// Single matches bring the image-list index, or "-1" when the id is unknown.
void TksDM::GetLookupValue(TkSQLLookup *Sender, bool SearchOnAlias, QString &KeyValue, QString &AliasValue,
                           QString &TextValue, QString &ImageIndexValue)
{
    LookUpValue(*this, Sender, SearchOnAlias, true, KeyValue, AliasValue, TextValue, ImageIndexValue);
}

// Single matches bring the image id as the server wrote it.
void TksDM::GetLookupValueNew(TkSQLLookup *Sender, bool SearchOnAlias, QString &KeyValue, QString &AliasValue,
                              QString &TextValue, QString &ImageIndexValue)
{
    LookUpValue(*this, Sender, SearchOnAlias, false, KeyValue, AliasValue, TextValue, ImageIndexValue);
}
