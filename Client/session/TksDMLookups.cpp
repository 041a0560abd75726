/*
 * Finds rows in the session's cached metadata tables, lays overrides over them and takes these
 * back, and reads ids, captions and object statuses from the current record. A successful locate
 * leaves the table on the found row, and the code after it reads that row directly, so nothing may
 * move the table in between. The apply methods return a save point, which the caller must hand to
 * the matching cancel method. A missing value usually comes back as -1, false or an empty text,
 * while some locate methods raise a localized message. Image numbers are answered from maps built
 * out of nnImages.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DB.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"


#include <QHash>

// Holds both directions of the same lines, id to index and index to id, so that neither lookup has
// to scan the list.
struct TImageIndexCache
{
    QStringList Lines; // the nnImages lines the maps were built from, shared with it while unchanged
    // Keyed by the line's name in lower case; a value that is no number is held as -1.
    QHash<QString, int> IndexById;
    QHash<int, int> IdByIndex;
};

namespace {

// An inactive table counts as not found. A hit moves the table to the row, on which the callers
// rely.
bool LocateById(TClientDataSet *table, const char *keyField, int id)
{
    return table->Active() && kLocate(table, QString::fromLatin1(keyField), {Variant(id)});
}

QString FieldText(TDataSet *dataSet, const char *name)
{
    return dataSet->FieldByName(QString::fromLatin1(name))->AsString();
}

// Memo fields as their text, other fields as their display text.
QString FieldDisplayOrMemoText(const TField *field)
{
    return IsBlobType(field->DataType()) ? field->AsString() : field->DisplayText();
}

// The field kind's read-only values that mean the field is computed, not stored.
bool IsComputedField(const QString &readOnlyField)
{
    return readOnlyField == QLatin1String("1") || readOnlyField == QLatin1String("3");
}

// Fields the data set lacks are skipped. Empty texts at the start leave no trace, but later ones
// still add a blank: "", "A", "" and "B" give "A", two blanks and "B".
QString CaptionOfFields(TDataSet *dataSet, const QStringList &fields)
{
    QString caption;
    for (const QString &name : fields) {
        const TField *field = dataSet->FindField(name);
        if (!field)
            continue;
        const QString text = FieldDisplayOrMemoText(field);
        caption = caption.isEmpty() ? text : caption + QLatin1Char(' ') + text;
    }
    return caption;
}

} // namespace

// ---- locate --------------------------------------------------------------------------------------------

bool TksDM::LocateScreen(int ksScreenId) { return LocateById(ksScreenCDS.get(), "ksScreenId", ksScreenId); }

// An id of -1 means none and gives false quietly. Another id that is missing raises, so false
// never stands for a failed search.
bool TksDM::LocateSfk(int ksSfkId)
{
    if (ksSfkId == -1)
        return false;
    if (!LocateById(ksSfkCDS.get(), "ksSfkId", ksSfkId))
        throw Exception(DoLocalize(613, QStringLiteral("Sfk s številko \"%s1%\" ne obstaja."), {QString::number(ksSfkId)}));
    return true;
}

// Returns true or raises. Unlike in LocateSfk, -1 is searched for like another id.
bool TksDM::LocateDMx(int ksDMxId)
{
    if (!LocateById(ksDMxCDS.get(), "ksDMxId", ksDMxId))
        throw Exception(DoLocalize(614, QStringLiteral("DMx s številko \"%s1%\" ne obstaja."), {QString::number(ksDMxId)}));
    return true;
}

// With RaiseErrorOnFalse a missing view raises the message about missing rights, so the caller may
// read ksViewCDS right after the call. Without it, the caller must test the result first.
bool TksDM::LocateView(int ksViewId, bool RaiseErrorOnFalse)
{
    if (LocateById(ksViewCDS.get(), "ksViewId", ksViewId))
        return true;
    if (RaiseErrorOnFalse) {
        QString text = DoLocalize(464, QStringLiteral("Nimate pristojnosti za vpogled v to možnost."));
        if (DebugMode)
            text += QStringLiteral(" (ViewId = ") + QString::number(ksViewId);
        throw Exception(text);
    }
    return false;
}

// Only view 1 can be the program tree. The answer stays true when the views are not loaded, the
// row is missing or there is no MasterTable column; otherwise the table name has to be ksProgTree,
// in upper or lower case. Unlike LocateView, this puts the current row back.
bool TksDM::IsProgramTreeView(int ksViewId)
{
    if (ksViewId != 1)
        return false;
    TClientDataSet *views = ksViewCDS.get();
    if (!views || !views->Active())
        return true;
    const int at = views->RecNo();
    bool tree = true;
    if (LocateById(views, "ksViewId", ksViewId)) {
        TField *table = views->FindField(QStringLiteral("MasterTable"));
        tree = !table || table->AsString().compare(QLatin1String("ksProgTree"), Qt::CaseInsensitive) == 0;
    }
    // A position outside 1 to the record count names no row to return to, so it is not restored.
    if (at > 0 && at <= views->RecordCount())
        views->SetRecNo(at);
    return tree;
}

bool TksDM::LocateLayout(int ksLayoutId) { return LocateById(ksLayoutCDS.get(), "ksLayoutId", ksLayoutId); }

bool TksDM::LocateEditTab(int ksViewId, int ksEditTabId)
{
    TClientDataSet *tabs = ksEditTabCDS.get();
    if (!tabs->Active())
        return false;
    // An id other than -1 decides alone, and the view is then not looked at.
    if (ksEditTabId != -1)
        return kLocate(tabs, QStringLiteral("ksEditTabId"), {Variant(ksEditTabId)});
    // The view's first tab: the index on the view and the tab order finds it first.
    return kLocate(tabs, QStringLiteral("ksViewId;FOrder"), {Variant(ksViewId)});
}

// ---- images --------------------------------------------------------------------------------------------

namespace {

// Returns the maps for the list and builds them anew when the list has changed. The kept Lines
// share their storage with the list; a change to the list detaches it from them, so unshared
// storage means stale maps. The returned reference holds until the next rebuild replaces the
// cache.
const TImageIndexCache &ImagesOf(std::shared_ptr<TImageIndexCache> &cache, const TNameValueList &images)
{
    if (cache && cache->Lines.isSharedWith(images.Lines()))
        return *cache;
    auto fresh = std::make_shared<TImageIndexCache>();
    fresh->Lines = images.Lines();
    for (int i = 0; i < images.Count(); ++i) {
        const QString name = images.Name(i).toLower();
        // Of several lines with the same name the first one counts, and likewise below for the
        // same index.
        if (!fresh->IndexById.contains(name))
            fresh->IndexById.insert(name, StrToIntDef(images.ValueFromIndex(i), -1));
        bool ok = false;
        const int index = images.ValueFromIndex(i).toInt(&ok);
        // Only a number written just as it prints is taken for the way back: "7" qualifies, while
        // "07" does not, because QString::number(7) gives "7".
        if (ok && QString::number(index) == images.ValueFromIndex(i) && !fresh->IdByIndex.contains(index))
            fresh->IdByIndex.insert(index, StrToIntDef(images.Name(i), -1));
    }
    cache = std::move(fresh);
    return *cache;
}

} // namespace

int TksDM::GetImageIndex(int ksImageIndexId)
{
    // The map is keyed by text, so the id is turned into text first. The result is -1 when no line
    // has the id or its value is no number.
    return ImagesOf(ImageIndexCache, nnImages).IndexById.value(QString::number(ksImageIndexId), -1);
}

int TksDM::GetksImageIndexId(int ImageIndex) { return ImagesOf(ImageIndexCache, nnImages).IdByIndex.value(ImageIndex, -1); }

// ---- overrides -----------------------------------------------------------------------------------------

int TksDM::ApplyViewSpecOverrides(const IXMLRequest &Request)
{
    // Overrides with these names carry a marker in place of a column name, so there is no field in
    // the specifications to set.
    static const QStringList formMarkers = {
            QStringLiteral("##TabVisible##"),      QStringLiteral("##TabEnabled##"),
            QStringLiteral("##EditEnabled##"),     QStringLiteral("##TableReadOnly##"),
            QStringLiteral("##FieldNotAvail##"),   QStringLiteral("##FieldForceEnabled##"),
    };
    TClientDataSet *specs = ksViewSpecCDS.get();
    // Taken before the first edit and returned at the end, so that CancelViewSpecOverrides can go
    // back to the state before the overrides.
    const int savePoint = specs->SavePoint();
    const IXMLViewSpecOverridesList overrides = Request.Body().ViewSpecOverrides();
    // A failing override leaves the cached specifications as they were, not half overridden.
    auto revert = ScopeGuard([&] {
        // An error between Edit and Post leaves the row in editing, which has to end before the
        // table goes back to the save point.
        if (specs->State() != dsBrowse)
            specs->Cancel();
        specs->SetSavePoint(savePoint);
    });
    for (int i = 0, n = overrides.Count(); i < n; ++i) {
        const IXMLViewSpecOverrides item = overrides[i];
        // ServerOnly is optional, so its presence is tested before its value is read.
        if (!item.FindChild("ServerOnly").IsNull() && item.ServerOnly())
            continue;
        const QString property = item.PropertyName();
        if (formMarkers.contains(property))
            continue;
        // An override for a field without a specification in its view is skipped and does not
        // count as an error.
        if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(item.ksViewId()), Variant(item.FieldName())}))
            continue;
        TField *field = specs->FieldByName(property);
        specs->Edit();
        field->SetAsString(item.Value());
        specs->Post();
    }
    // Reached only when every override went through. Without it the guard would undo them on a
    // normal return as well.
    revert.dismiss();
    return savePoint;
}

int TksDM::ApplyLayoutOverrides(int ksViewId, int ksLayoutId)
{
    (void)ksViewId; // the layout row names its view
    return MergeLayoutIntoViewSpec(ksLayoutId, ksViewSpecCDS.get(), ksLayoutCDS.get());
}

int TksDM::ApplyViewOverrides(int ksLayoutId) { return MergeLayoutIntoView(ksLayoutId, ksViewCDS.get(), ksLayoutCDS.get()); }

// Specification and layout overrides both work on ksViewSpecCDS. Going back to an earlier save
// point also drops what was changed after it, so stacked overrides have to be taken back in
// reverse order.
void TksDM::CancelViewSpecOverrides(int ToSavePoint) { RevertOverrides(ksViewSpecCDS.get(), ToSavePoint); }

void TksDM::CancelLayoutOverrides(int ToSavePoint) { RevertViewSpecLayout(ksViewSpecCDS.get(), ToSavePoint); }

void TksDM::CancelViewOverrides(int ToSavePoint) { RevertViewLayout(ksViewCDS.get(), ToSavePoint); }

IXMLRequest TksDM::ReloadRequest(const IXMLRequest &Request, const Variant &NewData)
{
    return ReloadRequestFromXml(Request, NewData);
}

// ---- the current record --------------------------------------------------------------------------------

int TksDM::GetCurentPosition(TDataSet *ClientDataSet, const QString &IdField, bool RaiseAndAbort, bool DoCheckIfFieldExists)
{
    // This gives -1 without a message even with RaiseAndAbort, which applies only to a missing
    // field.
    if (!ClientDataSet || !ClientDataSet->Active())
        return -1;
    if (DoCheckIfFieldExists && !ClientDataSet->FindField(IdField)) {
        if (!RaiseAndAbort)
            return -1;
        ShowAlertBox(DoLocalize(622, QStringLiteral("Vrednost Id polja \"%s1%\" ni znana oziroma ni dosegljiva. "
                                                    "Nadaljevanje operacije ni možno."),
                                {IdField}));
        Abort();
    }
    // An empty or non-numeric value gives -1, so the caller cannot tell it from a missing record.
    return StrToIntDef(ClientDataSet->FieldByName(IdField)->AsString(), -1);
}

// Several names give their display texts joined by blanks, while a single name gives the field's
// AsString, so the same field can read differently in the two forms.
QString TksDM::GetCurentCaption(TDataSet *ClientDataSet, const QString &CaptionFields)
{
    if (CaptionFields.isEmpty() || !ClientDataSet || !ClientDataSet->Active())
        return QString();
    if (CaptionFields.contains(QLatin1Char(';')))
        return CaptionOfFields(ClientDataSet, CaptionFields.split(QLatin1Char(';')));
    const TField *field = ClientDataSet->FindField(CaptionFields);
    return field ? field->AsString() : QString();
}

// A list goes through CaptionOfFields even when it holds one name, and so gives the display text.
QString TksDM::GetCurentCaption(TDataSet *ClientDataSet, const QStringList &nnStr)
{
    if (nnStr.isEmpty() || !ClientDataSet || !ClientDataSet->Active())
        return QString();
    return CaptionOfFields(ClientDataSet, nnStr);
}

// Takes the name with or without UPREF_, in upper or lower case. If the rest is unknown, the part
// up to its first underscore is dropped for a second try: "UPREF_Grid_Color" looks for
// "Grid_Color" and then for "Color".
QString TksDM::GetUserPreference(const QString &UserPreference)
{
    QString name = UserPreference;
    if (name.toUpper().startsWith(QLatin1String("UPREF_")))
        name.remove(0, 6);
    if (UserPreferences.IndexOfName(name) >= 0)
        return UserPreferences.Value(name);
    const qsizetype us = name.indexOf(QLatin1Char('_'));
    return us < 0 ? QString() : UserPreferences.Value(name.mid(us + 1));
}

// ---- objects and statuses ------------------------------------------------------------------------------

bool TksDM::GetViewObjectParams(int ksViewId, QString &ObjectField, bool &PhysicalObjectField, int &Default_ksObjectId,
                                QString &ObjectStatusField, bool &ObjectStatusIsProgCode, bool RaiseErrorOnLocateView)
{
    // The fields and the id are reset first, so they hold no earlier values when the view is
    // missing. The two bool outputs are set only on the way to true.
    ObjectField.clear();
    ObjectStatusField.clear();
    Default_ksObjectId = -1;
    if (ksViewId == -1 || !LocateView(ksViewId, RaiseErrorOnLocateView))
        return false;
    TClientDataSet *view = ksViewCDS.get();
    Default_ksObjectId = StrToIntDef(FieldText(view, "Default_ksObjectId"), -1);
    TClientDataSet *specs = ksViewSpecCDS.get();
    // The checks for computed fields move the specifications table, so its row is remembered here
    // and the guard puts it back on every way out. ksViewCDS stays on the view's row.
    const TBookmark here = specs->GetBookmark();
    auto computed = [&](const QString &fieldName) {
        // A field without a specification counts as not computed.
        return kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(ksViewId), Variant(fieldName)}) &&
               IsComputedField(FieldText(specs, "ReadOnlyField"));
    };
    auto restore = ScopeGuard([&] {
        if (specs->BookmarkValid(here))
            specs->GotoBookmark(here);
    });
    ObjectField = FieldText(view, "ObjectField");
    PhysicalObjectField = !ObjectField.isEmpty() && !computed(ObjectField);
    ObjectStatusField = FieldText(view, "StatusField");
    // A computed status field is reported as no field at all, whereas a computed object field
    // keeps its name and only turns PhysicalObjectField off.
    if (!ObjectStatusField.isEmpty() && computed(ObjectStatusField))
        ObjectStatusField.clear();
    const TField *progCode = view->FindField(QStringLiteral("StatusFieldIsProgCode"));
    ObjectStatusIsProgCode = progCode && progCode->AsString() == QLatin1String("1");
    return true;
}

// A missing data set, an unnamed or unknown field and a value that is no number all give -1.
int TksDM::GetRealObjectId(TDataSet *ClientDataSet, const QString &ObjectField)
{
    const TField *field = ObjectField.isEmpty() || !ClientDataSet ? nullptr : ClientDataSet->FindField(ObjectField);
    return field ? StrToIntDef(field->AsString(), -1) : -1;
}

// Prefers the object's status whose InitialStatus is 1. Without such a row or without that column,
// a status found by the object alone is taken; -1 when the object has none.
int TksDM::GetInitialObjectStatusId(int ObjectId)
{
    TClientDataSet *statuses = ksObjectStatusCDS.get();
    if (!statuses->Active())
        return -1;
    if (statuses->FindField(QStringLiteral("InitialStatus")) &&
        kLocate(statuses, QStringLiteral("ksObjectId;InitialStatus"), {Variant(ObjectId), Variant(QStringLiteral("1"))}))
        return statuses->FieldByName(QStringLiteral("ksObjectStatusId"))->AsInteger();
    if (kLocate(statuses, QStringLiteral("ksObjectId"), {Variant(ObjectId)}))
        return statuses->FieldByName(QStringLiteral("ksObjectStatusId"))->AsInteger();
    return -1;
}

// When the field holds a program code, the status is searched by object and code together, so
// ObjectId matters only in that case. Otherwise the field already holds the id.
int TksDM::GetRealObjectStatusId(TDataSet *ClientDataSet, int ObjectId, const QString &StatusField,
                                 bool StatusFieldIsProgCode)
{
    const TField *field = StatusField.isEmpty() || !ClientDataSet ? nullptr : ClientDataSet->FindField(StatusField);
    if (!field)
        return -1;
    if (!StatusFieldIsProgCode)
        return StrToIntDef(field->AsString(), -1);
    TClientDataSet *statuses = ksObjectStatusCDS.get();
    if (!statuses->Active() ||
        !kLocate(statuses, QStringLiteral("ksObjectId;ProgCode"), {Variant(ObjectId), Variant(field->AsString())}))
        return -1;
    return statuses->FieldByName(QStringLiteral("ksObjectStatusId"))->AsInteger();
}

// Goes the opposite way to GetRealObjectStatusId, from a status id to the text for the status
// field. Without program codes, or for an empty id, the input comes back unchanged; an id not in
// the table gives an empty text.
QString TksDM::ConvertToStatusFieldCode(const QString &ksObjectStatusId, bool StatusFieldIsProgCode)
{
    if (!StatusFieldIsProgCode || ksObjectStatusId.isEmpty())
        return ksObjectStatusId;
    // StrToInt has no default to fall back on, so with program codes the caller must pass a number
    // or an empty text.
    const int id = StrToInt(ksObjectStatusId);
    if (!LocateById(ksObjectStatusCDS.get(), "ksObjectStatusId", id))
        return QString();
    return FieldText(ksObjectStatusCDS.get(), "ProgCode");
}
