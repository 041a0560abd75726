// One field set, emptied or partly replaced on every selected row: in the grid's own table on an edit form
// (saved later with the record), elsewhere by one request 19 that names the field and the rows.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridWorkRequest.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"

namespace {

enum class TMassOperation { Set, Empty, Replace };

constexpr int kWizardOk = 1;
// Going back returns to the choice of the field; any answer other than this and kWizardOk ends the
// whole operation.
constexpr int kWizardBack = 7;
constexpr int kPickListKind = 11;

// These kinds are entered through a byte stream that is read as UTF-8 text, while the binary kinds
// below are turned into Base64.
bool IsTextStreamKind(int Sfk) { return Sfk == 2060 || Sfk == 2062; }
bool IsBinaryStreamKind(int Sfk) { return Sfk == 2050 || Sfk == 2024 || Sfk == 22 || Sfk == 7 || Sfk == 2048; }

// The view specification table with the caption index for the walk; its own order comes back afterwards.
struct TCaptionOrder
{
    TClientDataSet *Specs;
    QString Name, Fields;
    // The index name and the index fields are both noted before the switch, because either may
    // define the present order. If the caption index does not exist, the table keeps the order it
    // has.
    explicit TCaptionOrder(TClientDataSet *specs) : Specs(specs), Name(specs->IndexName()), Fields(specs->IndexFieldNames())
    {
        if (specs->GetIndexNames().contains(QStringLiteral("kViewCaption")))
            specs->SetIndexName(QStringLiteral("kViewCaption"));
    }
    ~TCaptionOrder()
    {
        // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
        RunClosingStep([&] {
            // A named index takes precedence; the field list is put back only when no name was
            // set.
            if (!Name.isEmpty())
                Specs->SetIndexName(Name);
            else
                Specs->SetIndexFieldNames(Fields);
        });
    }
};

// The field as the edit form shows it: kind, caption, mask, lines, pick lists and the width that fits
// the current row.
struct TFieldLook
{
    // The kind -1 means not known yet, and 20 is the width used when no width rule fits the row.
    int Sfk = -1;
    QString Caption, EditMask, PickValues, PickList;
    int MemoLines = 0, DisplayWidth = 20;
};

} // namespace

// Collects the view's editable fields, then loops over choosing a field, asking for the value and
// confirming. Nothing is changed until the confirmation is given. After that the rows are either
// edited in the grid's table or sent through SendMassSetRequest, and the method ends.
void TGridFrame::NastaviPupClick(QObject *Sender)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // The sender's object name chooses the operation. No sender, or a name other than the two
    // below, means Set, so renaming those menu items in the form would silently turn them into
    // Set.
    const QString sender = Sender ? Sender->objectName() : QString();
    const TMassOperation operation = sender == QLatin1String("IzprazniPup") ? TMassOperation::Empty
                                     : sender == QLatin1String("ReplacePup") ? TMassOperation::Replace
                                                                             : TMassOperation::Set;
    // 1
    if (!dm.LocateView(Current_ksViewId, false))
        return;
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    TClientDataSet *ds = ClientDataSet.get();
    // 2
    QStringList ids, captions;
    {
        // The block ends the caption order before the later lookups by specification id, and also
        // if the walk throws.
        TCaptionOrder order(specs);
        bool more = kLocate(specs, QStringLiteral("ksViewId"), {Variant(Current_ksViewId)});
        // The walk stops at the first row of another view, so it relies on the rows of one view
        // lying together in the current order. Rows without a caption or SQL name, and read-only
        // fields, are not offered.
        for (; more && !specs->Eof() && MetaNumber(specs, "ksViewId", -1) == Current_ksViewId; specs->Next())
            if (!MetaText(specs, "Caption").isEmpty() && !MetaText(specs, "SQLFieldName").isEmpty() &&
                MetaText(specs, "ReadOnlyField") != QLatin1String("1")) {
                // Both lists grow together, because the wizard pairs them by position: ids 12;15
                // with captions Name;Date makes the choice Date give back 15.
                ids << MetaText(specs, "ksViewSpecId");
                captions << MetaText(specs, "Caption");
            }
    }
    if (ids.isEmpty())
        return;

    for (;;) {
        // 3
        TInputValueRequest choice;
        choice.Sender = this;
        choice.Title = dm.DoLocalize(675, QStringLiteral("Nastavitev polja"));
        choice.SubTitle = dm.DoLocalize(676, QStringLiteral("Izberite polje, ki mu želite nastaviti vrednost:"));
        choice.FieldCaption = dm.DoLocalize(677, QStringLiteral("Polje:"));
        // A list of the fields' captions that gives back the chosen field's view specification id.
        choice.Sfk = kPickListKind;
        choice.PickValues = ids.join(QLatin1Char(';'));
        choice.PickList = captions.join(QLatin1Char(';'));
        // Closing the wizard in another way, or confirming without a choice, ends the operation
        // with nothing changed.
        if (InputValueWizard(choice) != kWizardOk || choice.Value.trimmed().isEmpty())
            return;
        const int specId = StrToIntDef(choice.Value.trimmed(), -1);
        // 4
        if (!kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(specId)}))
            return;
        TFieldLook look;
        look.Sfk = MetaNumber(specs, "ksSfkId", -1);
        if (!dm.LocateSfk(look.Sfk))
            return;
        // Two names are needed: FieldName finds the field in the grid's table, SQLFieldName is
        // what request 19 sends to the server.
        const QString fieldName = MetaText(specs, "FieldName");
        const QString sqlFieldName = MetaText(specs, "SQLFieldName");
        look.Caption = MetaText(specs, "Caption");
        look.EditMask = MetaText(specs, "EditMask");
        look.MemoLines = MetaNumber(specs, "MemoLines", 0);
        QString pickValues = MetaText(specs, "PickValues"), pickList = MetaText(specs, "PickList");
        // Values and captions are replaced as a pair, since a list from the specification beside
        // values from the field kind would not match by position. LocateSfk above has already put
        // ksSfkCDS on the right row.
        if (pickValues.isEmpty()) {
            pickValues = MetaText(dm.ksSfkCDS.get(), "PickValues");
            pickList = MetaText(dm.ksSfkCDS.get(), "PickList");
        }
        look.PickValues = dm.PretvoriPrekoVsehSpremenljivk(this, fieldName, nullptr, pickValues, false);
        look.PickList = dm.PretvoriPrekoVsehSpremenljivk(this, fieldName, nullptr, pickList, false);
        {
            bool matched = false;
            // The width may depend on the current row. With no matching rule, or a result that is
            // not a number, it is 20.
            const QString width = dm.DobiZapisKiIzpolnjujePogoje(ds->Active() ? ds : nullptr,
                                                                 MetaText(specs, "EditDisplayWidth"), true, matched);
            look.DisplayWidth = matched ? StrToIntDef(width.trimmed(), 20) : 20;
        }
        // The lookup of the value is narrowed by the current row's value of the parent field.
        const QString parentField = MetaText(specs, "ParentField");
        // A closed table, an unnamed parent or one that is not in the table leaves the prefix
        // empty, so the lookup is not narrowed.
        const TField *parent = ds->Active() && !parentField.isEmpty() ? ds->FindField(parentField) : nullptr;
        const QString parentValue = parent ? parent->AsString() : QString();
        const QString defaultValue = MetaText(specs, "DefaultValue");
        // Declared inside the loop, so going back to choose another field starts with an empty
        // stream and no bytes of the previous field remain.
        QByteArray stream;
        const bool streamKind = IsTextStreamKind(look.Sfk) || IsBinaryStreamKind(look.Sfk);
        const TField *field = ds->Active() ? ds->FindField(fieldName) : nullptr;
        const QString current = field ? field->AsString() : QString();

        // Shows one value page for the chosen field. The value goes in as the starting text and
        // comes back changed whatever the answer was, so callers must look at the result before
        // using it. A stream is passed only for stream kinds.
        const auto ask = [&](const QString &subTitle, QString &value, QByteArray *valueStream,
                             const QString &prefixKey) {
            TInputValueRequest r;
            r.Sender = this;
            r.Title = dm.DoLocalize(678, QStringLiteral("Vrednost polja"));
            r.SubTitle = subTitle;
            r.PriorBtnEnabled = true;
            r.Sfk = look.Sfk;
            r.ksViewSpecId = specId;
            r.FieldCaption = look.Caption;
            r.EditMask = look.EditMask;
            r.MemoLines = look.MemoLines;
            r.PickValues = look.PickValues;
            r.PickList = look.PickList;
            r.DisplayWidth = look.DisplayWidth;
            // An empty answer is accepted, which lets a replacement put nothing in place of the
            // old text.
            r.EmptyOk = true;
            r.PrefixKey = prefixKey;
            r.Value = value;
            r.ValueInStream = valueStream;
            const int result = InputValueWizard(r);
            value = r.Value;
            return result;
        };

        // 5
        QString value, oldText, newText;
        // Starts as confirmed because Empty asks for no value and must pass the checks below
        // straight to the question.
        int answer = kWizardOk;
        if (operation == TMassOperation::Replace) {
            // Both pages start with the current row's text for the user to cut down. The second is
            // shown only after the first is confirmed, and going back from it leads to the field
            // choice, not to the first page.
            oldText = newText = current;
            answer = ask(dm.DoLocalize(679, QStringLiteral("Vpišite del teksta, ki ga želite zamenjati:")), oldText, nullptr, QString());
            if (answer == kWizardOk)
                answer = ask(dm.DoLocalize(680, QStringLiteral("Vpišite del teksta s katerim ga želite zamenjati:")),
                             newText, nullptr, QString());
        } else if (operation == TMassOperation::Set) {
            // The default is resolved for this frame and field and only fills in the page; the
            // user can still change it.
            if (!defaultValue.isEmpty())
                value = VarToStr(dm.PretvoriPrekoVsehSpremenljivk(this, fieldName, defaultValue, false));
            answer = ask(dm.DoLocalize(435, QStringLiteral("Vpišite vrednost za polje \"%s1%\":"), {look.Caption}), value,
                         streamKind ? &stream : nullptr, parentValue);
        }
        if (answer == kWizardBack)
            continue;
        if (answer != kWizardOk)
            return;

        // 6
        if (!kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(specId)}))
            return;
        // The texts in braces fill the numbered places in order: for a replacement %s1% is the
        // caption, %s2% the old text and %s3% the new one.
        QString question;
        if (operation == TMassOperation::Empty)
            question = dm.DoLocalize(681, QStringLiteral("Ali res želite vsem označenim zapisom izprazniti polje \"%s1%\"?"),
                                     {look.Caption});
        else if (operation == TMassOperation::Replace)
            question = dm.DoLocalize(682,
                                     QStringLiteral("Ali res želite vsem označenim zapisom zamenjati del vsebine polja "
                                                    "\"%s1%\" (\"%s2%\"  -->  \"%s3%\")?"),
                                     {look.Caption, oldText, newText});
        else
            question = dm.DoLocalize(683,
                                     QStringLiteral("Ali res želite nastaviti vsem označenim zapisom polje \"%s1%\" na "
                                                    "vrednost %s2% ?"),
                                     {look.Caption, value});
        // The last point at which the user can stop. All three operations need an explicit yes
        // here.
        if (ConfirmDelete(question) != IDYES)
            return;

        // 7
        bool base64 = false;
        // Without bytes in the stream the value from the page stays. The conversion comes after
        // the question, which therefore shows the page's value and not the converted one.
        if (operation == TMassOperation::Set && IsTextStreamKind(look.Sfk)) {
            if (!stream.isEmpty())
                value = QString::fromUtf8(stream);
        } else if (operation == TMassOperation::Set && IsBinaryStreamKind(look.Sfk)) {
            // Base64 lets the bytes travel as text, and the flag tells the server that the value
            // is encoded.
            value = QString::fromLatin1(Base64Encode(stream));
            base64 = true;
        }

        // 8: on an edit form the rows change in the grid's table.
        if (IsOnEdit) {
            TField *target = ds->FindField(fieldName);
            if (!target)
                return;
            // Keeps the grid from following each move and post. The guard below switches the
            // controls on again on every way out, including an exception.
            ds->DisableControls();
            struct TRestore
            {
                TClientDataSet *Ds;
                ~TRestore()
                {
    RunClosingStep([&] { Ds->EnableControls(); });
}
            } restore{ds};
            TBookmarkList &selected = Grid->SelectedRows();
            // The bookmarks are copied first, so the loop does not depend on the selection while
            // it moves the cursor and posts.
            std::vector<TBookmark> rows;
            for (int i = 0; i < selected.Count(); ++i)
                rows.push_back(selected.Items(i));
            for (const TBookmark &b : rows) {
                // A bookmark whose row is no longer there is skipped and the remaining rows are
                // still handled.
                if (!ds->BookmarkValid(b))
                    continue;
                ds->GotoBookmark(b);
                ds->Edit();
                // An empty value goes past the date and number branches to the last one, which is
                // also how Empty clears them. There each % in the value stands for the row's
                // present text: A-% on a row holding 12 gives A-12. Dates are read from
                // year-month-day text.
                if (operation == TMassOperation::Replace)
                    target->SetAsString(ReplaceAllTextOnce(target->AsString(), oldText, newText));
                else if ((target->DataType() == ftDateTime || target->DataType() == ftDate) && !value.isEmpty())
                    target->SetAsDateTime(YmdTextToDate(value));
                else if (IsNumericType(target->DataType()) && !value.isEmpty())
                    target->SetAsFloat(StrToFloat(value));
                else
                    target->SetAsString(ReplaceAllText(value, QStringLiteral("%"), target->AsString()));
                // Each row is posted before the cursor moves on, so if a later row throws, the
                // earlier ones keep their new value.
                ds->Post();
            }
            return;
        }

        // 9
        if (operation == TMassOperation::Replace) {
            ShowInfoBox(dm.DoLocalize(684, QStringLiteral("Replace je zaenkrat podprt le v detail grid-ih.")));
            return;
        }
        // With no rows selected nothing is sent.
        const QString rows = GetSelectedRows(0);
        if (rows.isEmpty())
            return;
        // For Empty the value is still an empty string and base64 is false, so the same request
        // clears the field.
        SendMassSetRequest(rows, sqlFieldName, value, base64);
        return;
    }
}

// Fills the shared work request, sends it and lets a guard undo the parts that must not reach the
// next caller. Rows is the text from GetSelectedRows, passed on unchanged.
void TGridFrame::SendMassSetRequest(const QString &Rows, const QString &SQLFieldName, const QString &Value,
                                    bool Base64Value)
{
    TksDM &dm = *ksDM;
    dm.SetToWorkRequest(19, Current_ksViewId, -1);
    // Read before the module is overwritten below, so that the guard can put it back. A missing or
    // unreadable number counts as -1.
    const int keptModule = StrToIntDef(dm.WorkRequest.Body().ChildValue("ksProgramModuleId").trimmed(), -1);
    // The grid's own request tells where in the program the call comes from. It may be null, and
    // then each of those ids is sent as -1.
    const IXMLRequest own = GetRequest();
    const auto number = [](const QString &text) { return StrToIntDef(text.trimmed(), -1); };
    {
        const TXMLBody body = dm.WorkRequest.Body();
        body.Set_ServerData(Rows);
        body.Set_Original_ksProgTreeId(own.IsNull() ? -1 : number(own.Body().ChildValue("Original_ksProgTreeId")));
        body.Set_ksProgTreeId(own.IsNull() ? -1 : number(own.Body().ChildValue("ksProgTreeId")));
        const TXMLEditContext context = body.EditContext();
        context.Set_Source_ksScreenViewId(Current_ksScreenViewId);
        context.Set_Source_ksScreenViewLayoutId(Current_ksScreenViewLayoutId);
        context.Set_Source_ksEditTabId(Current_ksEditTabId);
        context.Set_Source_DD_ksViewSpecId(own.IsNull() ? -1 : number(own.Body().EditContext().ChildValue("Source_DD_ksViewSpecId")));
        context.Set_Source_EDT_ksViewSpecId(own.IsNull() ? -1 : number(own.Body().EditContext().ChildValue("Source_EDT_ksViewSpecId")));
        // These members carry other things than their names say: for request 19 the next code
        // holds the SQL field name, ClientData the new value, and the insert flag whether that
        // value is Base64.
        body.Set_MasterViewNextCode(SQLFieldName);
        body.Set_ClientData(Value);
        body.Set_MasterViewIsInsert(Base64Value);
        body.Set_ksProgramModuleId(Current_ksProgramModuleId);
    }
    // The work request serves every later caller: it goes back however the request ends.
    struct TPutBack
    {
        // Held by reference, so the session object must outlive the guard; the module number is a
        // copy taken before the change.
        TksDM &Dm;
        int Module;
        ~TPutBack()
        {
            // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
            RunClosingStep([&] {
                // The work request may be gone by the time the guard runs, and then there is
                // nothing to put back.
                if (Dm.WorkRequest.IsNull())
                    return;
                const TXMLBody body = Dm.WorkRequest.Body();
                // Field name and value are emptied so that a later request does not carry them
                // along, and the former module returns.
                body.Set_MasterViewNextCode(QString());
                body.Set_ClientData(QString());
                body.Set_ksProgramModuleId(Module);
                ClearWorkRequestSources(body);
            });
        }
    } putBack{dm, keptModule};
    // The guard is destroyed only after this call returns or throws, so the request stays filled
    // for as long as it is being sent.
    dm.DoServerRequest(dm.WorkRequest, QString(), this, nullptr, false, false);
}
