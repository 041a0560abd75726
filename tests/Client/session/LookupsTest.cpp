// The data module's lookups of cached metadata, the overrides laid over it, and the current record's
// id, caption, object and status.
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/Client/session/SessionTablesFixture.h"

namespace {

// Fixture with a small, fixed set of metadata: two views with their tabs and fields, two screens
// and the statuses of two objects. The tests find these rows, miss ids that are not among them and
// lay overrides over them, so changing a row here can change the expected values of several tests.
class LookupsTest : public SessionTablesTest
{
protected:
    LookupsTest()
    {
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s"), {{1, "TEXT"}, {3, "DATE"}});
        FillTable(dm->ksDMxCDS.get(), QStringLiteral("ksDMxId:i;Code:s"), {{10, "PARTNERJI"}});
        FillTable(dm->ksScreenCDS.get(), QStringLiteral("ksScreenId:i;ksDMxId:i"), {{20, 10}, {21, 10}});
        // View 7 names plain fields and the default object 4. View 8 names two computed fields and
        // has "x" as its default object, which is no number and must come out as -1.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;Caption:s;ObjectField:s;StatusField:s;Default_ksObjectId:s;"
                                 "StatusFieldIsProgCode:s;HistoryTableExists:s"),
                  {{7, "Partnerji", "ksObjectId", "Status", "4", "1", "1"},
                   {8, "Računi", "ObjCalc", "StatusCalc", "x", "0", "0"}});
        // Tab 31 stands first although its FOrder is 2, so taking the first stored row of view 7
        // would give "B" where "A" is expected.
        FillTable(dm->ksEditTabCDS.get(), QStringLiteral("ksEditTabId:i;ksViewId:i;FOrder:i;Code:s"),
                  {{31, 7, 2, "B"}, {30, 7, 1, "A"}, {32, 8, 1, "C"}});
        // ReadOnlyField is "3" and "1" for the two fields of view 8 and "0" for those of view 7.
        // GetViewObjectParams is expected to treat the former as computed.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;FOrder:i;RequiredForLoad:s;EditOrder:i;"
                                 "Caption:s;DisplayLabel:s;ReadOnlyField:s;Visible:s"),
                  {{70, 7, "Name", 1, "0", 1, "Naziv", "Naziv", "0", "1"},
                   {71, 7, "ksObjectId", 2, "0", 2, "Objekt", "Objekt", "0", "1"},
                   {72, 8, "ObjCalc", 1, "0", 1, "Objekt", "Objekt", "3", "1"},
                   {73, 8, "StatusCalc", 2, "0", 2, "Status", "Status", "1", "1"}});
        // Object 4 has its initial status in the second row, object 5 has one row that is not
        // marked as initial, and object 6 has none.
        FillTable(dm->ksObjectStatusCDS.get(), QStringLiteral("ksObjectStatusId:i;ksObjectId:i;InitialStatus:s;ProgCode:s"),
                  {{40, 4, "0", "10"}, {41, 4, "1", "20"}, {42, 5, "0", "30"}});
    }
};

TEST_F(LookupsTest, LocatesFindTheirRowOrSayWhy)
{
    EXPECT_TRUE(dm->LocateScreen(21));
    // A successful lookup leaves the table on the row it found, and callers read the fields from
    // there.
    EXPECT_EQ(dm->ksScreenCDS->FieldByName(QStringLiteral("ksScreenId"))->AsInteger(), 21);
    EXPECT_FALSE(dm->LocateScreen(99));
    EXPECT_FALSE(dm->LocateLayout(1));
    // The id -1 is answered with false, whereas 5, an ordinary id without a row, raises an error
    // further down.
    EXPECT_FALSE(dm->LocateSfk(-1));
    EXPECT_TRUE(dm->LocateSfk(3));
    EXPECT_TRUE(dm->LocateDMx(10));
    EXPECT_TRUE(dm->LocateView(8, true));
    // The second argument decides what a missing view does: false returns false, and true raises
    // the error whose text is checked below.
    EXPECT_FALSE(dm->LocateView(9, false));

    // Returns the text of the error so that the wording itself can be compared. A call that raises
    // nothing gives "<no error>" and fails the comparison.
    auto message = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(message([&] { dm->LocateSfk(5); }), QStringLiteral("Sfk s številko \"5\" ne obstaja."));
    EXPECT_EQ(message([&] { dm->LocateDMx(11); }), QStringLiteral("DMx s številko \"11\" ne obstaja."));
    EXPECT_EQ(message([&] { dm->LocateView(9, true); }), QStringLiteral("Nimate pristojnosti za vpogled v to možnost."));
    dm->DebugMode = true;
    EXPECT_EQ(message([&] { dm->LocateView(9, true); }),
              QStringLiteral("Nimate pristojnosti za vpogled v to možnost. (ViewId = 9"));
}

TEST_F(LookupsTest, TheFirstTabOfAViewFollowsTheTabOrderAfterALookupByTab)
{
    // Looks the tab up by its id first, which leaves the table on "B". The next lookup must not be
    // misled by that position.
    EXPECT_TRUE(dm->LocateEditTab(7, 31));
    EXPECT_EQ(dm->ksEditTabCDS->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("B"));
    // A tab id of -1 asks for the first tab of the view by FOrder: 1 belongs to "A", 2 to "B".
    EXPECT_TRUE(dm->LocateEditTab(7, -1));
    EXPECT_EQ(dm->ksEditTabCDS->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("A"));
    EXPECT_FALSE(dm->LocateEditTab(9, -1));
}

TEST_F(LookupsTest, ImageIdsAndIndexesTranslateBothWays)
{
    dm->nnImages.SetValue(QStringLiteral("100"), QStringLiteral("0"));
    dm->nnImages.SetValue(QStringLiteral("101"), QStringLiteral("1"));
    // Ids 101 and 102 share the index 1, so the way back from the index is ambiguous. The id
    // entered first, 101, is the one expected.
    dm->nnImages.SetValue(QStringLiteral("102"), QStringLiteral("1"));
    // An index that is no number counts as unknown and gives -1, just as the absent id 104 does.
    dm->nnImages.SetValue(QStringLiteral("103"), QStringLiteral("x"));
    EXPECT_EQ(dm->GetImageIndex(101), 1);
    EXPECT_EQ(dm->GetImageIndex(103), -1);
    EXPECT_EQ(dm->GetImageIndex(104), -1);
    EXPECT_EQ(dm->GetksImageIndexId(1), 101);
    EXPECT_EQ(dm->GetksImageIndexId(5), -1);
    // A change of the list is seen at once.
    dm->nnImages.SetValue(QStringLiteral("101"), QStringLiteral("7"));
    EXPECT_EQ(dm->GetImageIndex(101), 7);
    // With 101 moved to the index 7, only 102 still has the index 1.
    EXPECT_EQ(dm->GetksImageIndexId(1), 102);
    dm->nnImages.Clear();
    EXPECT_EQ(dm->GetImageIndex(100), -1);
}

TEST_F(LookupsTest, OverridesSkipMarkersAndServerOnlyItemsAndCancelToTheCachedTable)
{
    TClientDataSet *specs = dm->ksViewSpecCDS.get();
    const QString fields = QStringLiteral("ksViewSpecId;Caption;Visible");
    // The lookups keep the index they used, so the rows are compared in key order.
    auto rows = [&] {
        QStringList list = TableRows(specs, fields);
        list.sort();
        return list;
    };
    const QStringList cached = rows();
    TXMLDocument doc;
    const IXMLRequest request = GetRequest(doc);
    const IXMLViewSpecOverridesList items = request.Body().ViewSpecOverrides();
    // A serverOnly of -1 leaves the attribute out of the item, 0 writes false and 1 writes true.
    // An item without it is applied like one with false.
    auto add = [&](int view, const char *field, const char *property, const char *value, int serverOnly) {
        IXMLViewSpecOverrides item = items.Add();
        item.Set_ksViewId(view);
        item.Set_FieldName(QString::fromLatin1(field));
        item.Set_PropertyName(QString::fromLatin1(property));
        item.Set_Value(QString::fromLatin1(value));
        if (serverOnly >= 0)
            item.Set_ServerOnly(serverOnly == 1);
    };
    // The field name is matched without regard to case: "NAME" changes the caption of "Name".
    add(7, "NAME", "Caption", "Ime", -1);
    add(7, "Name", "##TabVisible##", "0", -1);
    add(7, "ksObjectId", "Visible", "0", 1);
    add(7, "ksObjectId", "Caption", "Obj", 0);
    // An override for a field the view does not have is passed over without an error.
    add(7, "Missing", "Caption", "-", -1);
    // The returned save point is what CancelViewSpecOverrides needs to go back to the table as it
    // was before this call.
    const int savePoint = dm->ApplyViewSpecOverrides(request);
    // Of the five items only two take effect, the captions of rows 70 and 71. Both rows keep
    // Visible at 1, so the marker and the server-only item left no trace.
    QStringList overridden = cached;
    overridden[0] = QStringLiteral("70|Ime|1");
    overridden[1] = QStringLiteral("71|Obj|1");
    EXPECT_EQ(rows(), overridden);
    dm->CancelViewSpecOverrides(savePoint);
    EXPECT_EQ(rows(), cached);
    // Equal rows are not enough: no entry may stay in the change log either, or the cached table
    // would count as modified.
    EXPECT_EQ(specs->ChangeCount(), 0);

    // A property the specification lacks is the table's error.
    add(7, "Name", "NoSuchProperty", "x", -1);
    // The request still holds the five earlier items, so the valid ones come before the failing
    // sixth, and there is something to take back.
    EXPECT_THROW(dm->ApplyViewSpecOverrides(request), std::exception);
    // ... and the overrides before it are taken back
    EXPECT_EQ(specs->State(), dsBrowse);
    EXPECT_EQ(rows(), cached);
    EXPECT_EQ(specs->ChangeCount(), 0);
}

TEST_F(LookupsTest, TheCurrentRecordsIdAndCaption)
{
    TClientDataSet records;
    // Code is empty, Note has a line break and Bad holds no number. Each of them is an edge case
    // for the checks below.
    FillTable(&records, QStringLiteral("Id:i;Code:s;Name:s;Note:m;Bad:s"), {{12, "", "Kovač d.o.o.", "dolga\r\nopomba", "x"}});
    EXPECT_EQ(dm->GetCurentPosition(&records, QStringLiteral("Id"), false, true), 12);
    EXPECT_EQ(dm->GetCurentPosition(&records, QStringLiteral("Bad"), false, true), -1);
    EXPECT_EQ(dm->GetCurentPosition(&records, QStringLiteral("Nope"), false, true), -1);
    // With both switches off an unknown field is an exception. The last argument turns it into -1,
    // and the third one, set in the call below, gives a message box and EAbort.
    EXPECT_THROW(dm->GetCurentPosition(&records, QStringLiteral("Nope"), false, false), std::exception);
    dialogs.AnswerMessageBoxDefault();
    EXPECT_THROW(dm->GetCurentPosition(&records, QStringLiteral("Nope"), true, true), EAbort);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Vrednost Id polja \"Nope\" ni znana oziroma ni dosegljiva. Nadaljevanje operacije ni možno."));
    TClientDataSet closed;
    // A data set that is not open gives -1 without a box, even though the third argument asks for
    // one.
    EXPECT_EQ(dm->GetCurentPosition(&closed, QStringLiteral("Id"), true, true), -1);

    // The empty Code is left out together with its separating blank, so the caption does not begin
    // with a space.
    EXPECT_EQ(dm->GetCurentCaption(&records, QStringLiteral("Code;Name")), QStringLiteral("Kovač d.o.o."));
    // A field that does not exist is skipped like an empty one, and the memo is taken whole with
    // its line break.
    EXPECT_EQ(dm->GetCurentCaption(&records, QStringLiteral("Name;Missing;Note")), QStringLiteral("Kovač d.o.o. dolga\r\nopomba"));
    EXPECT_EQ(dm->GetCurentCaption(&records, QStringLiteral("Name")), QStringLiteral("Kovač d.o.o."));
    EXPECT_EQ(dm->GetCurentCaption(&records, QStringLiteral("Missing")), QString());
    EXPECT_EQ(dm->GetCurentCaption(&records, QStringList{"Id", "Name"}), QStringLiteral("12 Kovač d.o.o."));
    EXPECT_EQ(dm->GetCurentCaption(&records, QStringList{}), QString());
}

TEST_F(LookupsTest, UserPreferencesDropTheirPrefixAndThenTheirFirstWord)
{
    dm->UserPreferences.SetValue(QStringLiteral("Grid_Font"), QStringLiteral("Arial"));
    dm->UserPreferences.SetValue(QStringLiteral("Color"), QStringLiteral("red"));
    EXPECT_EQ(dm->GetUserPreference(QStringLiteral("upref_Grid_Font")), QStringLiteral("Arial"));
    // "UPREF_" is dropped whatever its case. "Form_Color" is not in the list, so the first word
    // goes too and "Color" is found. "Grid_Font" above is found before that second step.
    EXPECT_EQ(dm->GetUserPreference(QStringLiteral("UPREF_Form_Color")), QStringLiteral("red"));
    EXPECT_EQ(dm->GetUserPreference(QStringLiteral("Other_Size")), QString());
}

TEST_F(LookupsTest, ObjectsAndStatusesOfViewsAndRecords)
{
    QString objectField, statusField;
    bool physical = true, progCode = false;
    int defaultObject = 0;
    EXPECT_TRUE(dm->GetViewObjectParams(7, objectField, physical, defaultObject, statusField, progCode, false));
    EXPECT_EQ(objectField, QStringLiteral("ksObjectId"));
    EXPECT_TRUE(physical);
    EXPECT_EQ(defaultObject, 4);
    EXPECT_EQ(statusField, QStringLiteral("Status"));
    EXPECT_TRUE(progCode);
    // A computed object field is no physical one; a computed status field is none.
    EXPECT_TRUE(dm->GetViewObjectParams(8, objectField, physical, defaultObject, statusField, progCode, false));
    EXPECT_EQ(objectField, QStringLiteral("ObjCalc"));
    EXPECT_FALSE(physical);
    EXPECT_EQ(defaultObject, -1);
    EXPECT_EQ(statusField, QString());
    // The id -1 returns false even with the last argument true, while the unknown view 9 raises an
    // error under the same setting.
    EXPECT_FALSE(dm->GetViewObjectParams(-1, objectField, physical, defaultObject, statusField, progCode, true));
    EXPECT_THROW(dm->GetViewObjectParams(9, objectField, physical, defaultObject, statusField, progCode, true), Exception);

    // Status 41 is marked as initial and wins over 40, which comes first. Object 5 has no marked
    // status, so its only one, 42, serves.
    EXPECT_EQ(dm->GetInitialObjectStatusId(4), 41);
    EXPECT_EQ(dm->GetInitialObjectStatusId(5), 42);
    EXPECT_EQ(dm->GetInitialObjectStatusId(6), -1);

    TClientDataSet records;
    FillTable(&records, QStringLiteral("ksObjectId:i;Status:s"), {{4, "20"}});
    EXPECT_EQ(dm->GetRealObjectId(&records, QStringLiteral("ksObjectId")), 4);
    EXPECT_EQ(dm->GetRealObjectId(&records, QString()), -1);
    // Without the ProgCode switch the field's number is returned as read, 20. With it, 20 is
    // looked up among the ProgCodes of object 4 and gives the status id 41.
    EXPECT_EQ(dm->GetRealObjectStatusId(&records, 4, QStringLiteral("Status"), false), 20);
    EXPECT_EQ(dm->GetRealObjectStatusId(&records, 4, QStringLiteral("Status"), true), 41);
    // The lookup is bound to the object: ProgCode 20 exists, but not for object 5.
    EXPECT_EQ(dm->GetRealObjectStatusId(&records, 5, QStringLiteral("Status"), true), -1);
    EXPECT_EQ(dm->GetRealObjectStatusId(&records, 4, QStringLiteral("Missing"), false), -1);

    // The way back from GetRealObjectStatusId: the status id 41 gives its ProgCode "20", or stays
    // "41" when the field holds ids.
    EXPECT_EQ(dm->ConvertToStatusFieldCode(QStringLiteral("41"), true), QStringLiteral("20"));
    EXPECT_EQ(dm->ConvertToStatusFieldCode(QStringLiteral("41"), false), QStringLiteral("41"));
    EXPECT_EQ(dm->ConvertToStatusFieldCode(QStringLiteral("49"), true), QString());
    EXPECT_EQ(dm->ConvertToStatusFieldCode(QString(), true), QString());
    // An empty text or an unknown id gives an empty code, but a text that is no number raises the
    // conversion error.
    EXPECT_THROW(dm->ConvertToStatusFieldCode(QStringLiteral("x"), true), EConvertError);
}

} // namespace
