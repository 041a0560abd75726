// The filter panel: filters made from view specifications, layouts and their arguments, and the rows of
// buttons the panel shows for them, printed as one string per row.
#include "Client/grid/GridImages.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

constexpr int kPanelView = 40;

// The fixture's constructor fills the field kind and view specification tables and builds the
// frame. A test then makes filters with Make, changes their fields, has RefreshFilterPanel lay the
// controls out, and reads the result back through Rows and Button.
class FilterPanelTest : public SessionTablesTest
{
protected:
    FilterPanelTest()
    {
        dm->PlainSQLServerName = QStringLiteral("srv");
        dm->SQLDatabaseName = QStringLiteral("Demo");
        dm->UserName = QStringLiteral("ana");
        // Kind 384 brings its own pick list. Specification row 3 has that kind and leaves its own
        // PickList and PickValues blank, so a filter made from it shows which source is used.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;EditMask:s;PickList:s;PickValues:s;KeyLength:s"),
                  {{1, "", "", "", ""}, {384, "", "Odprt;Zaprt", "O;Z", ""}, {5, "", "", "", ""}});
        // The rows differ in what the tests need: 1 allows negation, 2 and 4 do not, 3 allows
        // several values and has FilterNewLine "2", 4 has RangeValueAllowed "1", and 5 names
        // Stranka as its ParentField.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;FieldName:s;SQLFieldName:s;ksSfkId:i;Caption:s;"
                                 "Description:s;EditMask:s;DisplayFormat:s;PickList:s;PickValues:s;"
                                 "RangeValueAllowed:s;MultiValueAllowed:s;NegationAllowed:s;FilterNewLine:s;"
                                 "FilterOnForeignTable:s;FilterPurpose:s;ParentField:s"),
                  {{1, kPanelView, 1, "Stranka", "p.Stranka", 1, "Stranka", "Naziv stranke", "", "", "", "", "", "", "1",
                    "", "0", "", ""},
                   {2, kPanelView, 2, "Kraj", "p.Kraj", 1, "Kraj", "PARSE:x", "", "", "", "", "", "", "0", "", "0", "", ""},
                   {3, kPanelView, 3, "Stanje", "r.Stanje", 384, "Stanje", "", "", "", "", "", "", "1", "1", "2", "1", "2",
                    ""},
                   {4, kPanelView, 4, "Znesek", "r.Znesek", 5, "Znesek", "", "", "", "", "", "1", "", "0", "", "0", "",
                    ""},
                   {5, kPanelView, 5, "Kontakt", "k.Kontakt", 1, "Kontakt", "", "", "", "", "", "", "", "0", "", "0", "",
                    "Stranka"}});
        frame = std::make_unique<TGridFrame>(&screen);
        // This is set before AfterCreate, so that call already works on a master view.
        frame->IsMasterView = true;
        frame->AfterCreate(&screen);
        // The width leaves room for several groups side by side, so rows break here for
        // FilterNewLine and not for lack of space.
        frame->FilterFPanel->resize(2000, 80);
    }

    // Makes a filter together with its controls, and gives null for an id the specification table
    // does not have. With existing set, from tells whether that filter is a parent's (efParent) or
    // a kept one (efKept), which decides whose value wins.
    PFilterInfo *Make(int id, const QString &value, const QString &negation = QStringLiteral("0"),
                      PFilterInfo *existing = nullptr, int from = TGridFrame::efNone)
    {
        return frame->CreateFilter(id, true, frame->FilterFPanel, value, negation, QStringLiteral("1"),
                                   QStringLiteral("1"), QStringLiteral("1"), false, nullptr, existing, from,
                                   TGridFrame::TFilterOverrides());
    }

    // Stands for a completed refresh: the current value, negation and master value become the
    // executed ones. The panel then draws the value as applied, in blue, until one of them is
    // changed again.
    static void Apply(PFilterInfo *f)
    {
        f->ExecutedValue = f->Value();
        f->ExecutedNegation = f->Negation;
        f->ExecutedMasterValue = f->MasterValue;
    }

    // One string per row: the shown controls from left to right, the value buttons in brackets; an empty
    // row is "".
    QStringList Rows() const
    {
        // Keyed by row number, so a row without controls has no entry here and is filled in at the
        // end.
        std::map<int, QStringList> rows;
        const int height = frame->FilterPanelRowHeight;
        // Children come in the order they were created. The printed order is therefore left to
        // right as long as a group's controls are created in the order they are shown.
        for (QObject *child : frame->FilterFPanel->widget()->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            // isHidden tells whether the control itself was hidden. isVisible would be false
            // throughout, because most tests never show the window.
            if (!w || w->isHidden())
                continue;
            // The division drops what remains below a full row, so a control at y = 13 + 2 *
            // height falls into row 2, counted from 0.
            const int row = (w->y() - 13) / height;
            auto *b = qobject_cast<QToolButton *>(w);
            // A shown child that is no tool button is taken to be a label; another kind of control
            // would need its own branch here.
            QString text = b ? b->text() : qobject_cast<QLabel *>(w)->text();
            // The caption button has the positive view specification id as its Tag, the buttons
            // after it a negative one. Leaving out the two texts of the negation button leaves the
            // value button, so Kranj prints as [Kranj].
            if (b && b->property("Tag").toInt() < 0 && text != QLatin1String("...") &&
                text != QLatin1String("Razen"))
                text = QLatin1Char('[') + text + QLatin1Char(']');
            rows[row].append(text);
        }
        QStringList out;
        // The frame's own row count sets the length of the list, so an empty row in the middle or
        // at the end is still printed.
        for (int r = 0; r < frame->FilterPanelRows; ++r)
            out.append(rows.count(r) ? rows[r].join(QLatin1Char(' ')) : QString());
        return out;
    }

    // Finds a control by its place in a filter's group, counted from 1: the caption, then the
    // negation button, then the value button. Hidden controls count too, so the positions do not
    // depend on what the panel shows.
    QToolButton *Button(int id, int position) const
    {
        int seen = 0;
        bool inGroup = false;
        for (QObject *child : frame->FilterFPanel->widget()->children()) {
            const int tag = child->property("Tag").toInt();
            if (tag == id)
                inGroup = true;
            else if (tag > 0)
                inGroup = false;
            if (inGroup && ++seen == position)
                return qobject_cast<QToolButton *>(child);
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the frame goes before the screen it was made
    // with. Swapping the two would turn that round.
    TGlavni screen;
    std::unique_ptr<TGridFrame> frame;
};

TEST_F(FilterPanelTest, ControlsAndFieldsOfANewFilter)
{
    // The negation is passed as an empty string and is expected back as "0".
    PFilterInfo *f = Make(1, QStringLiteral("abc"), QString());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(frame->Filters.size(), 1);
    EXPECT_EQ(f->FieldName, QStringLiteral("Stranka"));
    EXPECT_EQ(f->SQLFieldName, QStringLiteral("p.Stranka"));
    EXPECT_EQ(f->Negation, QStringLiteral("0"));
    EXPECT_EQ(f->DisplayText, QStringLiteral("abc"));
    EXPECT_EQ(f->Owner, frame.get());
    // Four controls, hidden, signed by their Tag.
    QList<int> tags;
    for (QObject *child : frame->FilterFPanel->widget()->children()) {
        tags.append(child->property("Tag").toInt());
        EXPECT_TRUE(static_cast<QWidget *>(child)->isHidden());
    }
    // Rows and Button rely on this order and these signs: the id opens the group and the others
    // follow it.
    EXPECT_EQ(tags, QList<int>({1, -1, -1, 0}));
    EXPECT_EQ(Button(1, 1)->toolTip(), QStringLiteral("Naziv stranke"));
    // The negation button keeps this text until a refresh sets "..." or the negation word.
    EXPECT_EQ(Button(1, 2)->text(), QStringLiteral("$!!!$"));
    Make(2, QString());
    EXPECT_EQ(Button(2, 1)->toolTip(), QString()) << "a PARSE: description is no hint";
    // An unknown row makes nothing.
    EXPECT_EQ(Make(99, QString()), nullptr);
    // The failed call has left the list as it was, with the filters 1 and 2.
    EXPECT_EQ(frame->Filters.size(), 2);

    // Settings from the view specification, the field kind and the layouts.
    frame->Current_Diff_Caption->Add(QStringLiteral("Stanje"), QStringLiteral("Stanje računa"));
    frame->Current_SVL_Diff_RangeValueAllowed->Add(QStringLiteral("Znesek"), QStringLiteral("5"));
    frame->Diff_NegationAllowed->Add(QStringLiteral("Znesek"), QStringLiteral("1"));
    PFilterInfo *state = Make(3, QStringLiteral("O"));
    EXPECT_EQ(state->Caption, QStringLiteral("Stanje računa"));
    // The specification row has no codes of its own, so these come from field kind 384.
    EXPECT_EQ(state->PickValues, QStringLiteral("O;Z"));
    EXPECT_EQ(state->IzvorPickValues, 1);
    EXPECT_EQ(state->FilterValueType, 2) << "MultiValueAllowed";
    EXPECT_EQ(state->Purpose, QChar(QLatin1Char('2')));
    EXPECT_EQ(state->NewLine, QStringLiteral("2"));
    // "O" is the first code of "O;Z", so the text shown is the first of "Odprt;Zaprt".
    EXPECT_EQ(state->DisplayText, QStringLiteral("Odprt"));
    PFilterInfo *amount = Make(4, QString());
    EXPECT_EQ(amount->FilterValueType, 5);
    EXPECT_EQ(amount->NegationAllowed, QStringLiteral("1"));
}

TEST_F(FilterPanelTest, ValuesFromTheSettingsStoreTheParentAndKeptFilters)
{
    // The global value is stored under the field name, which is how filter 2, on Kraj, finds it.
    dm->Put_GlobalFilter(QStringLiteral("Kraj"), QStringLiteral("Bled"));
    PFilterInfo *global = Make(2, QStringLiteral("§GLOBAL§"));
    EXPECT_TRUE(global->GlobalFilter);
    EXPECT_EQ(global->Value(), QStringLiteral("Bled"));
    // The marker is kept beside the value it was resolved to, so the filter still knows where
    // "Bled" came from.
    EXPECT_EQ(global->SistemskaVrednost, QStringLiteral("§GLOBAL§"));
    EXPECT_EQ(global->DisplayText, QStringLiteral("Bled"));

    PFilterInfo *system = Make(1, QStringLiteral("@EMPTY@"));
    EXPECT_EQ(system->SistemskaVrednost, QStringLiteral("@EMPTY@"));
    EXPECT_EQ(system->DisplayText, QStringLiteral("<Prazno>"));
    // A dependent filter takes its master's value.
    system->SetValue(QStringLiteral("S1"));
    PFilterInfo *contact = Make(5, QString());
    EXPECT_EQ(contact->ParentFilter, QStringLiteral("Stranka"));
    EXPECT_EQ(contact->MasterValue, QStringLiteral("S1"));

    PFilterInfo parent;
    parent.SetValue(QStringLiteral("Z"));
    parent.Negation = QStringLiteral("1");
    parent.DisplayText = QStringLiteral("Zaprt");
    parent.SistemskaVrednost = QString();
    // The parent's value, negation and display text all win over the "O" and "0" passed here.
    PFilterInfo *inherited = Make(3, QStringLiteral("O"), QStringLiteral("0"), &parent, TGridFrame::efParent);
    EXPECT_EQ(inherited->Value(), QStringLiteral("Z"));
    EXPECT_EQ(inherited->Negation, QStringLiteral("1"));
    EXPECT_EQ(inherited->DisplayText, QStringLiteral("Zaprt"));

    // A kept filter wins only over a value of no weight of its own.
    PFilterInfo kept;
    kept.SetValue(QStringLiteral("10"));
    kept.DisplayText = QStringLiteral("10");
    kept.ModifiedByUser = true;
    PFilterInfo *over = Make(4, QStringLiteral("5"), QStringLiteral("0"), &kept, TGridFrame::efKept);
    EXPECT_EQ(over->Value(), QStringLiteral("5"));
    // The same kept filter gives way to "5" above but fills the empty value here, and its
    // ModifiedByUser flag comes along with the value.
    PFilterInfo *taken = Make(4, QString(), QStringLiteral("0"), &kept, TGridFrame::efKept);
    EXPECT_EQ(taken->Value(), QStringLiteral("10"));
    EXPECT_TRUE(taken->ModifiedByUser);

    // A value kept under the field's alias fills an empty filter.
    frame->KeepFilterAliases->Add(QStringLiteral("Kraj"), QStringLiteral("KRAJ_ALIAS"));
    frame->FilterAliasValues->Add(QStringLiteral("KRAJ_ALIAS"), QStringLiteral("Celje"));
    EXPECT_EQ(Make(2, QString())->Value(), QStringLiteral("Celje"));
}

TEST_F(FilterPanelTest, RowsCaptionsAndColours)
{
    PFilterInfo *customer = Make(1, QString());
    PFilterInfo *city = Make(2, QStringLiteral("Kranj"));
    Make(3, QString());
    ASSERT_TRUE(frame->RefreshFilterPanel());
    // No value: the caption, and "..." where negation is allowed; no negation allowed: no button.
    // "Stanje" starts a new row and leaves an empty one above it.
    EXPECT_EQ(Rows(), QStringList({"Stranka ... Kraj [Kranj]", "", "Stanje ..."}));
    EXPECT_EQ(frame->FilterPanelRows, 3);
    // The height is 15 plus one row height per filter row, here three, and the tool row's own
    // height on top when that row is not hidden.
    EXPECT_EQ(frame->FilterPanel->height(), frame->CommonToolPanel->isHidden()
                                                ? 15 + frame->FilterPanelRowHeight * 3
                                                : frame->CommonToolPanel->height() + 15 + frame->FilterPanelRowHeight * 3);

    // Pending values are red with the changed glyph; applied ones blue, the glyph telling the flags.
    QToolButton *cityValue = Button(2, 3);
    EXPECT_EQ(cityValue->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(Button(2, 1)->property("FilterImage").toInt(), int(fiChanged));
    // Filters with no value are applied too, so no filter is left pending when the glyphs are
    // compared below.
    for (PCustomFilterInfo *f : std::as_const(frame->Filters))
        Apply(static_cast<PFilterInfo *>(f));
    // These flags change the glyph and not the colour: the disabled city filter still has a blue
    // value. Stanje has neither flag set and gets the optional glyph.
    city->Enabled = QStringLiteral("0");
    customer->EmptyAllowed = QStringLiteral("0");
    frame->RefreshFilterPanel();
    EXPECT_EQ(cityValue->palette().color(QPalette::ButtonText), QColor(Qt::blue));
    EXPECT_EQ(Button(2, 1)->property("FilterImage").toInt(), int(fiDisabled));
    EXPECT_EQ(Button(1, 1)->property("FilterImage").toInt(), int(fiRequired));
    EXPECT_EQ(Button(3, 1)->property("FilterImage").toInt(), int(fiOptional));

    // A negated filter shows the negation word; a hidden one shows nothing.
    customer->Negation = QStringLiteral("1");
    customer->SetValue(QStringLiteral("abc"));
    customer->DisplayText = QStringLiteral("abc");
    city->Visible = QStringLiteral("0");
    frame->RefreshFilterPanel();
    // Hiding Kraj does not remove the empty row, because that one comes from Stanje starting a new
    // line.
    EXPECT_EQ(Rows(), QStringList({"Stranka Razen [abc]", "", "Stanje ..."}));
    EXPECT_EQ(Button(1, 2)->palette().color(QPalette::ButtonText), QColor(Qt::red));
}

TEST_F(FilterPanelTest, GroupsWrapAndAWideGroupMakesRoomForTheScrollBar)
{
    // Filter 3 is left out, as its FilterNewLine would break the row at any width.
    for (int id : {1, 2, 4})
        Make(id, QString());
    frame->FilterFPanel->resize(2000, 80);
    frame->RefreshFilterPanel();
    EXPECT_EQ(Rows(), QStringList({"Stranka ... Kraj Znesek"}));
    // Read after the refresh, which has replaced the height of 80 with the height the rows need.
    const int oneRow = frame->FilterFPanel->height();

    // Narrow: each group on its own row.
    const int groupWidth = Button(1, 1)->width() + Button(1, 2)->width();
    frame->FilterFPanel->resize(groupWidth + 10, 80);
    frame->RefreshFilterPanel();
    EXPECT_EQ(Rows(), QStringList({"Stranka ...", "Kraj", "Znesek"}));

    // Narrower than one group: the panel gets a scroll bar's height more.
    frame->FilterFPanel->resize(20, 80);
    frame->RefreshFilterPanel();
    // A group is not split however narrow the panel is, so the number of rows stays at three.
    EXPECT_EQ(frame->FilterPanelRows, 3);
    EXPECT_GT(frame->FilterFPanel->height(), 15 + frame->FilterPanelRowHeight * 3);
    EXPECT_GT(frame->FilterFPanel->height() - (15 + frame->FilterPanelRowHeight * 3), 0);
    EXPECT_EQ(oneRow, 15 + frame->FilterPanelRowHeight);

    // Without filters and tool row the panel is hidden.
    for (PCustomFilterInfo *f : std::as_const(frame->Filters))
        f->Visible = QStringLiteral("0");
    frame->CommonToolPanel->hide();
    EXPECT_FALSE(frame->RefreshFilterPanel());
}

// The frame laid out in a shown window, as a screen's lower panels are: the tool row and the filter rows
// follow the width the frame gets, also one it got while hidden behind another tab, and FilterPanel holds
// both whole, its buttons side by side without covering each other.
TEST_F(FilterPanelTest, TheRowsFollowTheLaidOutWidthAndThePanelHoldsThemWhole)
{
    // A negated date gives the first group both the negation word and a longer value, so its
    // buttons need more than their least width.
    PFilterInfo *customer = Make(1, QStringLiteral("1.12.2024"));
    customer->Negation = QStringLiteral("1");
    for (int id : {2, 4})
        Make(id, QString());
    frame->SimpleFindL->addItem(QStringLiteral("Naziv partnerja"), QStringLiteral("Naziv"));
    frame->SimpleFilterL->addItem(QStringLiteral("Davčna številka"), QStringLiteral("DavcnaStevilka"));
    frame->CommonToolPanel->show();

    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the frame to the layout makes host its parent, which has to be undone at the end of
    // the test.
    layout->addWidget(frame.get());
    const auto settle = [&] {
        // Handling one layout request can change a height and so post another. Repeating the pass
        // lets the sizes come to rest before they are read.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            host.layout()->activate();
        }
    };
    const auto check = [&](const char *what) {
        SCOPED_TRACE(what);
        QWidget *panel = frame->FilterPanel;
        EXPECT_EQ(panel->height(), frame->CommonToolPanel->height() + frame->FilterFPanel->height());
        QList<QRect> buttons;
        for (QWidget *w : panel->findChildren<QWidget *>()) {
            // Containers are skipped because the checks are about the controls in them.
            // isVisibleTo asks whether a control would show if the panel did.
            if (!w->isVisibleTo(panel) || w->parentWidget() == frame->FilterFPanel ||
                qobject_cast<QScrollArea *>(w) || w == frame->CommonToolPanel || w == frame->FilterFPanel->widget())
                continue;
            // findChildren goes down through all levels, so it also returns the inner parts of a
            // combo box.
            if (w->parentWidget() != frame->CommonToolPanel && w->parentWidget() != frame->FilterFPanel->widget())
                continue; // a control's own parts
            // The controls have different parents, so their positions are mapped to the panel
            // before they are compared.
            const QRect at(w->mapTo(panel, QPoint(0, 0)), w->size());
            EXPECT_TRUE(panel->rect().contains(at))
                    << w->objectName().toStdString() << " " << at.y() << "+" << at.height() << " in " << panel->height();
            if (auto *b = qobject_cast<QToolButton *>(w); b && w->parentWidget() == frame->FilterFPanel->widget()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut";
                buttons.append(at);
            }
        }
        // Each pair is compared once. Buttons that merely touch do not intersect, since a QRect of
        // width 10 at x = 0 ends at pixel 9.
        for (int i = 0; i < buttons.size(); ++i)
            for (int k = i + 1; k < buttons.size(); ++k)
                EXPECT_FALSE(buttons[i].intersects(buttons[k])) << "buttons " << i << " and " << k << " overlap";
    };

    host.resize(1400, 400);
    host.show();
    settle();
    // The rows are arranged by hand just this once. After the later resizes the test only settles,
    // so there the frame has to react on its own.
    frame->ArrangeCommonToolPanel();
    frame->RefreshFilterPanel();
    settle();
    EXPECT_EQ(frame->CommonToolPanelRows, 1);
    EXPECT_EQ(frame->FilterPanelRows, 1);
    check("wide");
    const int wideHeight = frame->FilterPanel->height();

    // A lower panel beside the tree: the tool row takes two rows.
    host.resize(600, 400);
    settle();
    EXPECT_EQ(frame->CommonToolPanelRows, 2);
    EXPECT_GT(frame->FilterPanel->height(), wideHeight);
    check("narrow");

    // Another tab in front: the frame is hidden while its holder grows, and shown again.
    frame->hide();
    host.resize(1400, 400);
    settle();
    frame->show();
    settle();
    EXPECT_EQ(frame->CommonToolPanelRows, 1);
    EXPECT_EQ(frame->FilterPanelRows, 1);
    EXPECT_EQ(frame->FilterPanel->height(), wideHeight);
    check("wide again");

    // host is a local object and deletes its children when the test ends, while the fixture's
    // unique_ptr owns the frame as well. Giving the frame back to the screen first prevents it
    // from being deleted twice.
    host.hide();
    layout->removeWidget(frame.get());
    frame->setParent(&screen);
}

} // namespace

