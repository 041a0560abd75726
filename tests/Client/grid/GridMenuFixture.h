#pragma once

// A grid frame on a screen window over a data module without a server, for the menus of the frame:
// columns made from "Name:Title" entries over a table of text fields, the cached view specifications
// filled by the test, and the one-value input wizard answered by a script that records what it was asked.

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/grid/GridPrintRecorder.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>

#include <deque>
#include <functional>

// What the input wizard was asked, and the answer it gives.
struct TWizardAnswer
{
    int Result = 1;
    QString Value;
    // Filled when it is asked.
    QString Title, SubTitle, FieldCaption, PickList, PickValues, Start, NextCaption, PrefixKey;
    int Sfk = -1, DisplayWidth = 0, MemoLines = 0;
    bool EmptyOk = false;
};

class TScriptedInputWizard : public IInputWizard
{
public:
    explicit TScriptedInputWizard(std::deque<TWizardAnswer> &answers, std::vector<TWizardAnswer> &asked)
        : answers(answers), asked(asked)
    {
    }
    int ShowModal() override
    {
        if (answers.empty()) {
            ADD_FAILURE() << "the input wizard was not expected: " << Wizard.Title.toStdString();
            return 2;
        }
        TWizardAnswer a = answers.front();
        answers.pop_front();
        a.Title = Wizard.Title;
        a.SubTitle = Wizard.SubTitle;
        a.NextCaption = Wizard.NextCaption;
        a.FieldCaption = FieldCaption;
        a.PickList = PickList;
        a.PickValues = PickValues;
        a.Start = Value;
        a.PrefixKey = PrefixKey;
        a.Sfk = Sfk;
        a.DisplayWidth = DisplayWidth;
        a.MemoLines = MemoLines;
        a.EmptyOk = EmptyOk;
        Value = a.Value;
        asked.push_back(a);
        return a.Result;
    }

private:
    std::deque<TWizardAnswer> &answers;
    std::vector<TWizardAnswer> &asked;
};

class GridMenuTest : public SessionTablesTest
{
protected:
    static constexpr int kView = 7;

    GridMenuTest()
    {
        WizardWindows().InputWizard = [this](QWidget *) {
            return std::unique_ptr<IInputWizard>(new TScriptedInputWizard(answers, asked));
        };
        screen.Request = dm->GetNullRequest(screenDoc);
        frame = std::make_unique<TGridFrame>();
        frame->Owner = &screen;
        frame->IsMasterView = true;
        frame->AfterCreate(&screen);
        frame->Current_ksViewId = kView;
        frame->resize(900, 400);
    }
    ~GridMenuTest() override
    {
        frame.reset();
        WizardWindows() = TWizardWindows();
    }

    // The grid's table of text fields (one row of the given values, "" for none) and its columns
    // "Name:Title", "Name:Title:f" for a number, with both quick-search lists made from the columns.
    void MakeColumns(const QString &columns, const QStringList &values = {})
    {
        TClientDataSet &cds = *frame->ClientDataSet;
        if (cds.Active())
            cds.Close();
        cds.FieldDefs()->Clear();
        cds.ClearFields();
        std::vector<Variant> row;
        const QStringList entries = columns.split(QLatin1Char(','));
        for (int i = 0; i < entries.size(); ++i) {
            const bool number = entries[i].section(QLatin1Char(':'), 2) == QLatin1String("f");
            cds.FieldDefs()->Add(entries[i].section(QLatin1Char(':'), 0, 0), number ? ftFloat : ftWideString,
                                 number ? 0 : 40);
            row.push_back(number ? (values.value(i).isEmpty() ? Variant() : Variant(values.value(i).toDouble()))
                                 : Variant(values.value(i)));
        }
        cds.CreateDataSet();
        cds.AppendRecord(row);
        std::vector<TColumn> &grid = frame->Grid->Columns();
        grid.clear();
        for (const QString &e : entries) {
            TColumn c;
            c.FieldName = e.section(QLatin1Char(':'), 0, 0);
            c.Title = e.section(QLatin1Char(':'), 1, 1);
            c.Width = 100;
            cds.FieldByName(c.FieldName)->SetDisplayLabel(c.Title);
            grid.push_back(c);
        }
        frame->Grid->ColumnsChanged();
        frame->RebuildQuickSearchLists(true);
        frame->show();
    }

    // A right press on the title of the column at the index, this many pixels below the grid's top.
    void PressTitle(int column, int y = 5)
    {
        QHeaderView *header = frame->Grid->horizontalHeader();
        const int x = frame->Grid->viewport()->geometry().x() + header->sectionViewportPosition(column) +
                      header->sectionSize(column) / 2;
        frame->Grid->MouseDownCoordiantes = QPoint(x, y);
        frame->PopupMenuPopup();
    }

    // The next answer of the input wizard.
    void Answer(int result, const QString &value)
    {
        TWizardAnswer a;
        a.Result = result;
        a.Value = value;
        answers.push_back(a);
    }

    // Clicks an item of the frame's menus as the user would (a checkable item inverts its mark).
    void Click(const char *name)
    {
        QAction *item = frame->MenuItem(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
    }

    QString ColumnsText() const
    {
        QStringList out;
        for (int i = 0; i < frame->Grid->DataColumnCount(); ++i)
            out << frame->Grid->Model()->Column(i).FieldName + QLatin1Char(':') + frame->ColumnTitle(i);
        return out.join(QLatin1Char(','));
    }

    static QString ListText(const TNameValueList &list) { return list.Lines().join(QLatin1Char(',')); }

    static QString ComboText(const QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemData(i).toString() + QLatin1Char('=') + combo->itemText(i);
        return out.join(QLatin1Char(','));
    }

    TXMLDocument screenDoc;
    TPrintRecordingGlavni screen;
    std::unique_ptr<TGridFrame> frame;
    std::deque<TWizardAnswer> answers;
    std::vector<TWizardAnswer> asked;
};
