// The XML-context edit form and the XML-based screen of the newer server as its user meets them: a partner
// of "Partnerji in računi (XML)" changed, its invoices looked at before the change is saved, the program
// closed with the change, and the invoices' level with its activity buttons. Every log-in here is the
// newer server's, which offers no add-in warning: LogIn fails on any box but the add-in offer.
#include "tests/walk/Walk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString kXmlScreen = QStringLiteral("Partnerji in računi (XML)");

QString XmlFormCaption(QString text) { return text.remove(QLatin1Char('&')).trimmed(); }

// The inputs of the form's current record tab as they stand on the screen, top to bottom.
QList<QLineEdit *> ShownInputs(QWidget *form)
{
    QList<QLineEdit *> inputs;
    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("ePageControl"));
    QWidget *page = pages ? pages->currentWidget() : nullptr;
    if (!page)
        return inputs;
    for (QLineEdit *e : page->findChildren<QLineEdit *>())
        if (e->isVisible() && !qobject_cast<QComboBox *>(e->parentWidget()))
            inputs << e;
    std::stable_sort(inputs.begin(), inputs.end(), [page](QWidget *a, QWidget *b) {
        const QPoint pa = a->mapTo(page, QPoint(0, 0)), pb = b->mapTo(page, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return inputs;
}

// The caption the user reads left of an input on its line: a label, or the flat button the caption of the
// focused field becomes.
QString CaptionOf(QWidget *input)
{
    QWidget *parent = input ? input->parentWidget() : nullptr;
    if (!parent)
        return QString();
    const QRect at = input->geometry();
    QString best;
    int bestRight = -1;
    for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        const QRect r = w->geometry();
        if (!w->isVisible() || text.trimmed().isEmpty() || r.right() > at.left() || r.center().y() < at.top() ||
            r.center().y() > at.bottom())
            continue;
        if (r.right() > bestRight) {
            bestRight = r.right();
            best = XmlFormCaption(text);
        }
    }
    return best;
}

QStringList ShownFieldCaptions(TWalkUser &user, QWidget *form)
{
    return user.Look([&] {
        QStringList out;
        for (QLineEdit *e : ShownInputs(form))
            out << CaptionOf(e);
        return out;
    });
}

// From the top field, the fields Tab goes through, by their captions.
QStringList TabOrderCaptions(TWalkUser &user, QWidget *form)
{
    const QList<QLineEdit *> inputs = user.Look([&] { return ShownInputs(form); });
    QStringList out;
    if (inputs.isEmpty())
        return out;
    user.Click(inputs.first());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (i > 0)
            user.Key(Qt::Key_Tab);
        out << user.Look([] { return CaptionOf(QApplication::focusWidget()); });
    }
    return out;
}

// The first partner of the XML-based screen, opened in its form.
QWidget *OpenFirstXmlPartner(TWalkUser &user, TWalkGrid &grid)
{
    user.OpenTreeNode(QStringLiteral("Poslovanje/") + kXmlScreen);
    user.WaitMainTab(kXmlScreen);
    grid = user.Grid();
    user.WaitRows(grid, 3);
    const QString name = user.Cell(grid, 0, QStringLiteral("Naziv"));
    user.DoubleClickCell(grid, 0, QStringLiteral("Naziv"));
    QWidget *form = user.Form(name);
    user.WaitUntil(QStringLiteral("the partner's fields"), [&] { return ShownInputs(form).size() >= 5; });
    return form;
}

// A field of the form changed as the user changes it: typed, then left with Tab, which sends it to the
// edit container; "Shrani" becomes available once the answer is in.
void ChangeXmlField(TWalkUser &user, QWidget *form, const QString &caption, const QString &text)
{
    user.SetField(caption, text, form);
    user.Key(Qt::Key_Tab);
    user.Button(QStringLiteral("Shrani"), form);
}

// A question of the demo database, answered as text.
QString DemoDatabaseValue(const QString &database, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3, sys; r = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone(); "
                            "print('' if r is None else r[0])"),
             database, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Where a widget of the frame stands, in the frame's coordinates.
QRect InFrame(QWidget *frame, QWidget *w) { return QRect(w->mapTo(frame, QPoint(0, 0)), w->size()); }

} // namespace

// "The XML-context edit form: each changed field goes to the stand-in at once": after the change the
// fields stand where they stood, in the order Tab goes through them.
TEST_F(Walk, XmlContextFormKeepsItsFieldOrderAfterAChange)
{
    StartServers();
    RunProgram(
            [](TWalkUser &user) {
                LogIn(user, QStringLiteral("demo"));
                TWalkGrid grid;
                QWidget *form = OpenFirstXmlPartner(user, grid);
                const QStringList first = ShownFieldCaptions(user, form);
                ASSERT_GE(first.size(), 5) << first.join(QStringLiteral(", ")).toStdString();
                EXPECT_EQ(first.value(0), QStringLiteral("Šifra"));
                EXPECT_EQ(first.value(1), QStringLiteral("Naziv"));
                ChangeXmlField(user, form, QStringLiteral("Kraj"), QStringLiteral("Kranj"));
                EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Kraj"), form)), QStringLiteral("Kranj"));
                const QStringList after = ShownFieldCaptions(user, form);
                EXPECT_EQ(after, first) << after.join(QStringLiteral(", ")).toStdString();
                const QStringList tabbed = TabOrderCaptions(user, form);
                EXPECT_EQ(tabbed, after) << tabbed.join(QStringLiteral(", ")).toStdString();
            },
            {QStringLiteral("Demo (novi strežnik)")});
}

// "The tab "Računi" loads the partner's invoices from the newer server's grid": also with a change not yet
// saved, which stays unsaved.
TEST_F(Walk, XmlContextFormShowsTheInvoicesBeforeAChangeIsSaved)
{
    StartServers();
    RunProgram(
            [](TWalkUser &user) {
                LogIn(user, QStringLiteral("demo"));
                const QString database = user.DemoFolder() + QStringLiteral("/demo.db");
                TWalkGrid grid;
                QWidget *form = OpenFirstXmlPartner(user, grid);
                const QString partner = user.Cell(grid, 0, QStringLiteral("Naziv"));
                ChangeXmlField(user, form, QStringLiteral("Kraj"), QStringLiteral("Kranj"));
                user.ClickTab(QStringLiteral("Računi"), form);
                TWalkGrid invoices = user.Grid(0, form);
                user.WaitRows(invoices, 1);
                EXPECT_FALSE(user.Cell(invoices, 0, QStringLiteral("Številka")).isEmpty());
                // As many as the partner has.
                const QString partnerId = DemoDatabaseValue(database,
                                                            QStringLiteral("SELECT id FROM partner WHERE name = '%1'").arg(partner));
                const QString count = DemoDatabaseValue(database,
                                                        QStringLiteral("SELECT COUNT(*) FROM invoice WHERE partner_id = %1").arg(partnerId));
                EXPECT_EQ(QString::number(user.RowCount(invoices)), count);
                const QStringList shown = user.ShownTexts();
                for (const QString &text : shown)
                    EXPECT_FALSE(text.contains(QStringLiteral("Missing data provider"))) << text.toStdString();
                // The change waits for "Shrani".
                user.Button(QStringLiteral("Shrani"), form);
                EXPECT_EQ(DemoDatabaseValue(database,
                                            QStringLiteral("SELECT city FROM partner WHERE id = %1").arg(partnerId)),
                          QStringLiteral("Novo mesto"));
            },
            {QStringLiteral("Demo (novi strežnik)")});
}

// "Closing the form ends the container": the program closed over a changed XML-context form saves the
// change when asked, and ends the container once, without an error.
TEST_F(Walk, ClosingTheProgramOverAChangedXmlContextFormSavesItOnce)
{
    StartServers();
    QString database;
    RunProgram(
            [&database](TWalkUser &user) {
                LogIn(user, QStringLiteral("demo"));
                database = user.DemoFolder() + QStringLiteral("/demo.db");
                TWalkGrid grid;
                QWidget *form = OpenFirstXmlPartner(user, grid);
                ChangeXmlField(user, form, QStringLiteral("Kraj"), QStringLiteral("Kranj"));
                // The closing questions are confirmed; any other box fails the step.
                user.CloseProgram();
            },
            {QStringLiteral("Demo (novi strežnik)")});
    EXPECT_EQ(DemoDatabaseValue(database, QStringLiteral("SELECT city FROM partner WHERE code = 'P005'")),
              QStringLiteral("Kranj"));
    EXPECT_EQ(DemoDatabaseValue(database, QStringLiteral("SELECT COUNT(*) FROM ns_edit_container")),
              QStringLiteral("0"));
}

// ""Partnerji in računi (XML)" under "Poslovanje"": on the invoices' level the activity buttons stand in a
// row below the tool row and its filter line, for the first partner and after another one is chosen.
TEST_F(Walk, XmlScreenInvoicesActivityButtonsLeaveTheFilterRowFree)
{
    StartServers();
    RunProgram(
            [](TWalkUser &user) {
                LogIn(user, QStringLiteral("demo"));
                user.OpenTreeNode(QStringLiteral("Poslovanje/") + kXmlScreen);
                user.WaitMainTab(kXmlScreen);
                TWalkGrid partners = user.Grid();
                user.WaitRows(partners, 6);
                TWalkGrid invoices = user.Grid(1);
                user.WaitRows(invoices, 1);
                // What covers what on the invoices' level: every shown activity button against the tool row's
                // shown controls and the filter area, and the buttons' own rows.
                const auto overlaps = [&] {
                    return user.Look([&] {
                        QStringList out;
                        QWidget *frame = invoices.View;
                        while (frame && !frame->inherits("TGridFrame"))
                            frame = frame->parentWidget();
                        if (!frame)
                            return QStringList{QStringLiteral("no frame")};
                        auto *tools = frame->findChild<QWidget *>(QStringLiteral("CommonToolPanel"));
                        auto *filters = frame->findChild<QWidget *>(QStringLiteral("FilterFPanel"));
                        auto *panel = frame->findChild<QWidget *>(QStringLiteral("ButtonsPanel"));
                        QList<QWidget *> rowControls;
                        for (QWidget *w : tools->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                            if (w->isVisible())
                                rowControls << w;
                        if (filters->isVisible())
                            rowControls << filters;
                        const QRect panelAt = InFrame(frame, panel);
                        int buttons = 0;
                        for (QAbstractButton *b : panel->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
                            if (!b->isVisible())
                                continue;
                            ++buttons;
                            const QRect at = InFrame(frame, b);
                            if (!panelAt.contains(at))
                                out << QStringLiteral("\"%1\" outside its row").arg(b->text());
                            for (QWidget *w : std::as_const(rowControls))
                                if (at.intersects(InFrame(frame, w)))
                                    out << QStringLiteral("\"%1\" over %2").arg(b->text(), w->objectName());
                        }
                        // An empty filter area shown over the tool row's filter line.
                        if (filters->isVisible())
                            for (QWidget *w : tools->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                                if (w->isVisible() && InFrame(frame, w).intersects(InFrame(frame, filters)))
                                    out << QStringLiteral("the filter area over %1").arg(w->objectName());
                        if (buttons == 0)
                            out << QStringLiteral("no activity button");
                        // Four buttons fit one row of the level's width.
                        if (panelAt.width() > 600 && panelAt.height() > 2 * panel->findChild<QAbstractButton *>()->height())
                            out << QStringLiteral("the buttons stand in %1 px on a %2 px wide level").arg(panelAt.height()).arg(panelAt.width());
                        return out;
                    });
                };
                user.Look([&] { user.MainWindow()->resize(1600, 1000); });
                QStringList found = overlaps();
                EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("; ")).toStdString();
                // Another partner: the invoices load again.
                const QString before = user.Cell(invoices, 0, QStringLiteral("Številka"));
                user.ClickCell(partners, 5, QStringLiteral("Naziv"));
                user.WaitUntil(QStringLiteral("the other partner's invoices"),
                               [&] { return user.Cell(invoices, 0, QStringLiteral("Številka")) != before; });
                found = overlaps();
                EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("; ")).toStdString();
                // A narrow window: the tool row takes two lines and the buttons their rows below it.
                user.Look([&] { user.MainWindow()->resize(760, 800); });
                user.Pause(500ms);
                found = overlaps();
                EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral("; ")).toStdString();
            },
            {QStringLiteral("Demo (novi strežnik)")});
}
