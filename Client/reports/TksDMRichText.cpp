// The data module's rich-text services: the insert-field command of the rich-text toolbar and the editor
// opened on a stored document.

#include "Client/reports/TksDMRichText.h"

#include "Client/session/TksDM.h"

#include "Client/controls/kRichNav.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kRichTextMarkers.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/RVEditorClose.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RichEdit.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// A null data set or a missing column reads as empty text, so callers need no check of their own.
QString RichTextColumn(TDataSet *ds, const char *name)
{
    const TField *f = ds ? ds->FindField(QLatin1String(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// The row of a local table with that id; false when there is none.
bool LocateRichTextRow(TClientDataSet *ds, const char *idField, int id)
{
    // A hit leaves the table on the row found, from which the callers then read with
    // RichTextColumn.
    return ds && ds->Active() && ds->FindField(QLatin1String(idField)) &&
           ds->Locate(QLatin1String(idField), Variant(id), {});
}

// Spaces around the number are accepted: " 12 " gives 12, while "12a", empty text or a number too
// large for int gives the fallback.
int RichTextInt(const QString &text, int fallback = -1)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

// Hands out a reference to one static function object, so assigning to the result replaces the
// step for every later question.
std::function<int(TInputValueRequest &)> &RichTextFieldWizard()
{
    static std::function<int(TInputValueRequest &)> step;
    return step;
}

// Asks first for the kind and then, for most kinds, for the item. Picked ids are looked up in the
// local tables, because the marker holds a code or a field name and not the id. The lookups move
// the current rows of those shared tables.
QString RichTextFieldMarker(TksDM &dm, int ksViewId)
{
    // The step is looked up at each question, and a result of 1 means the user accepted.
    auto ask = [](TInputValueRequest &r) { return RichTextFieldWizard() ? RichTextFieldWizard()(r) : InputValueWizard(r); };
    auto DoLocalize = [&dm](int id, const QString &text) { return dm.DoLocalize(id, text); };
    TInputValueRequest kind;
    kind.Title = DoLocalize(874, QStringLiteral("Vstavi polje"));
    kind.Description = DoLocalize(875, QStringLiteral("Izberite vrsto polja, ki jo želite vstaviti."));
    kind.FieldCaption = QStringLiteral("Vrsta polja:");
    kind.Sfk = 4;
    // Values and captions belong together by position: 1 is the first caption, 8 the second, 2 the
    // third. A kind added or moved in one list must be added or moved in the other, and needs its
    // case in the switch below.
    kind.PickValues = QStringLiteral("1;8;2;3;4;6;7;9");
    kind.PickList = QStringList{DoLocalize(722, QStringLiteral("Sistemska nastavitev")),
                                DoLocalize(721, QStringLiteral("Slika")),
                                DoLocalize(723, QStringLiteral("Sistemski datum")),
                                DoLocalize(677, QStringLiteral("Podatkovno polje")),
                                DoLocalize(728, QStringLiteral("Filter")),
                                DoLocalize(873, QStringLiteral("Drug sistemski podatek")),
                                DoLocalize(729, QStringLiteral("Tabela")),
                                DoLocalize(1618, QStringLiteral("Definicija tabele"))}
                            .join(u';');
    if (ask(kind) != 1)
        return QString();
    // Text that is no number becomes -1 and ends in the default branch, which returns no marker.
    const int choice = RichTextInt(kind.Value);
    // Asks for one item of the chosen kind. A cancel gives nullopt, which keeps it apart from an
    // accepted but empty answer. With withView the view id goes into both Value and ksViewId.
    auto second = [&](int titleId, const QString &title, int sfk, bool withView) -> std::optional<QString> {
        TInputValueRequest r;
        r.Title = DoLocalize(titleId, title);
        r.FieldCaption = r.Title;
        r.Sfk = sfk;
        if (withView)
            r.Value = QString::number(ksViewId);
        r.ksViewId = withView ? ksViewId : -1;
        if (ask(r) != 1)
            return std::nullopt;
        return r.Value;
    };
    // The picked value is already the finished marker, so nothing has to be located afterwards; a
    // cancel gives empty text.
    auto tokens = [&](int titleId, const QString &title, const TMacro *list, size_t n) -> QString {
        TInputValueRequest r;
        r.Title = DoLocalize(titleId, title);
        r.FieldCaption = r.Title;
        r.Sfk = 4;
        QStringList values, captions;
        for (size_t i = 0; i < n; ++i) {
            values << QString::fromUtf16(list[i].Marker);
            // An entry without a positive Id gets the fixed phone caption, so a second entry of
            // that sort in a list would show the same text.
            captions << (list[i].Id > 0 ? DoLocalize(list[i].Id, QString::fromUtf16(list[i].Caption))
                                        : LocalizeText(kUserPhoneCaptionTextId, QStringLiteral("Uporabnik (telefon)")));
        }
        // The list is recognised by its address. The page number marker carries its own text, for
        // example "§PageNumber:Stran: &P/&C§", with &P and &C left in place as they are.
        if (list == UserMacros) {
            values << QStringLiteral("§PageNumber:") + DoLocalize(727, QStringLiteral("Stran")) +
                              QStringLiteral(": &P/&C§")
                   << QStringLiteral("§PageBreak§");
            captions << DoLocalize(726, QStringLiteral("Številčenje strani"))
                     << DoLocalize(725, QStringLiteral("Prelom strani"));
        }
        r.PickValues = values.join(u';');
        r.PickList = captions.join(u';');
        return ask(r) == 1 ? r.Value : QString();
    };
    switch (choice) {
    case 1:
    case 8: {
        const auto id = choice == 1 ? second(722, QStringLiteral("Sistemska nastavitev"), 35, false)
                                    : second(721, QStringLiteral("Slika"), 2053, false);
        // A cancel and an id without a row both end as empty text, which SelectRichTextField takes
        // as nothing to insert.
        if (!id || !LocateRichTextRow(dm.ksVariableCDS.get(), "ksVariableId", RichTextInt(*id)))
            return QString();
        // For a picture whose Code is LOGO the marker is "§picture:LOGO§".
        return (choice == 1 ? QStringLiteral("§system:") : QStringLiteral("§picture:")) +
               RichTextColumn(dm.ksVariableCDS.get(), "Code") + QStringLiteral("§");
    }
    case 2:
        return tokens(723, QStringLiteral("Sistemski datum"), DateMacros, std::size(DateMacros));
    case 6:
        return tokens(873, QStringLiteral("Drug sistemski podatek"), UserMacros, std::size(UserMacros));
    case 3:
    case 4: {
        // Without a view there is no list of fields to pick a filter from, so the general marker
        // is returned with no second question.
        if (choice == 4 && ksViewId == -1)
            return QStringLiteral("§Filters§");
        const auto id = choice == 3 ? second(677, QStringLiteral("Podatkovno polje"), 2052, true)
                                    : second(728, QStringLiteral("Filter"), 43, true);
        if (!id || !LocateRichTextRow(dm.ksViewSpecCDS.get(), "ksViewSpecId", RichTextInt(*id)))
            return QString();
        return (choice == 3 ? QStringLiteral("§field:") : QStringLiteral("§filter:")) +
               RichTextColumn(dm.ksViewSpecCDS.get(), "FieldName") + QStringLiteral("§");
    }
    case 7:
    case 9: {
        const QString head = choice == 7 ? QStringLiteral("§table") : QStringLiteral("§tabledef");
        // As with filters, no view means the bare marker, "§table§" or "§tabledef§", and no second
        // question.
        if (ksViewId == -1)
            return head + QStringLiteral("§");
        const auto id = second(729, QStringLiteral("Tabela"), 2051, true);
        if (!id || !LocateRichTextRow(dm.ksEditTabCDS.get(), "ksEditTabId", RichTextInt(*id)))
            return QString();
        const int tabView = RichTextInt(RichTextColumn(dm.ksEditTabCDS.get(), "Tab_ksViewId"));
        const QString tabLayout = RichTextColumn(dm.ksEditTabCDS.get(), "Tab_ksLayoutId").trimmed();
        // Puts ksViewCDS on the tab's own view, which may differ from ksViewId; MasterTable is
        // then read from that row.
        if (!dm.LocateView(tabView, false))
            return QString();
        QString table = RichTextColumn(dm.ksViewCDS.get(), "MasterTable");
        // With MasterTable Orders and a layout of Code A1 the result is "§table:Orders-A1§",
        // without a layout "§table:Orders§". A layout that is named but not found gives no marker
        // at all, not one without the layout part.
        if (!tabLayout.isEmpty()) {
            if (!dm.LocateLayout(RichTextInt(tabLayout)))
                return QString();
            table += u'-' + RichTextColumn(dm.ksLayoutCDS.get(), "Code");
        }
        return head + u':' + table + QStringLiteral("§");
    }
    default:
        return QString();
    }
}

void SelectRichTextField(QObject *Sender)
{
    auto *nav = dynamic_cast<TkRichNavigator *>(Sender);
    if (!nav)
        return;
    if (!ksDM)
        return;
    const QString marker = RichTextFieldMarker(*ksDM, nav->ksViewId);
    if (!marker.isEmpty())
        nav->DoInsertField(marker);
}

// Fills the editor's fields first and shows it last. Without a data module the language is empty
// and the classic view is off.
void OpenRVEditor(const QString &FileName, int kdsDocumentVersionId, bool CheckedOut, QObject *SenderForm)
{
    const QString Language = ksDM ? ksDM->Language : QString();
    const bool ClassicView = ksDM && ksDM->ClassicView;
    TMain *main = TMain::MainWindow();
    auto *e = new TRVEditor(main);
    e->SenderForm = SenderForm;
    e->SetData(2, 10, 10, QString(), QStringLiteral("0"));
    // Empty and SVN both choose Slovenian; every other language gets English (US).
    e->SetLanguage(Language.isEmpty() || Language == QLatin1String("SVN") ? QStringLiteral("Slovenian")
                                                                          : QStringLiteral("English (US)"));
    e->FileName = FileName;
    e->Title = QFileInfo(FileName).fileName();
    // Editing is tied to the check-out: a document that is not checked out opens read-only.
    e->IsReadOnly = !CheckedOut;
    e->CheckedOut = CheckedOut;
    e->kdsDocumentVersionId = kdsDocumentVersionId;
    e->AllowInsertingTemplates = true;
    e->OnClose = [](TRVEditor *editor) { RVEditor_OnClose(editor); };
    // Without a main window the editor has no parent to delete it, so it must delete itself when
    // closed.
    if (!main) {
        e->setAttribute(Qt::WA_DeleteOnClose);
        e->setWindowFlag(Qt::Window, true);
        e->setWindowTitle(e->Title);
        e->show();
        return;
    }
    // The number is taken before the form is activated, and the caption at the end is set by the
    // same number.
    e->MultiTabIndex = main->GetNewMultiTab();
    if (ClassicView) {
        // The editor has the main window as its parent, so this flag is what makes it a window of
        // its own and not a child area.
        e->setWindowFlag(Qt::Window, true);
        e->resize(1000, 750);
    }
    main->ActivateForm(e, false, QString());
    main->SetMultiTabCaption(e->MultiTabIndex, e->Title);
}
