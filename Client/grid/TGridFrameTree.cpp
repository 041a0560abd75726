/*
 * Builds a tree as one flat table for the grid. Rows lie in display order with their depth beside
 * them, so a node's descendants are the run of deeper rows right after it. LoadLinearTree starts
 * with one loaded level in ClientDataSet, merges it into the tree kept in GridClientDataSet, then
 * hands the whole tree back to ClientDataSet. The next expansion builds on the kept tree, so its
 * row order must not change in between.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Variant.h"

namespace {

const QString kCaption = QStringLiteral("trv__Caption");
const QString kLevel = QStringLiteral("trv__Level");
const QString kExpanded = QStringLiteral("trv__Expanded");
const QString kIsLeaf = QStringLiteral("trv__IsLeaf");
const QString kImageIndex = QStringLiteral("trv_ImageIndex");

// Blank or non-numeric text gives -1.
int ImageNumber(const QString &text) { return StrToIntDef(text.trimmed(), -1); }

} // namespace

// Moves Table's cursor to the node. Without TreeMemberIdField, or with RestoreKey at -1, it
// searches for ExpandId. Otherwise it goes purely by position and compares no id: of 10 rows, a
// RestoreRow of 12 or 0 selects row 10.
bool TGridFrame::LocateTreeNode(TClientDataSet *Table, int ExpandId, const QString &TreeMemberIdField, int RestoreKey,
                                int RestoreRow)
{
    if (!Table->Active() || Table->IsEmpty())
        return false;
    if (!TreeMemberIdField.isEmpty() && RestoreKey == -1)
        return Table->FindField(TreeMemberIdField) && Table->Locate(TreeMemberIdField, Variant(ExpandId), 0);
    if (!TreeMemberIdField.isEmpty()) {
        Table->SetRecNo(RestoreRow >= 1 && RestoreRow <= Table->RecordCount() ? RestoreRow : Table->RecordCount());
        return true;
    }
    return Table->FindField(PrimaryIndexFields) && Table->Locate(PrimaryIndexFields, Variant(ExpandId), 0);
}

void TGridFrame::LoadLinearTree(int ActAsTreeExpandId, int ksProgTreeId, const QString &TreeMemberIdField,
                                int RestoreKey, int RestoreRow, PContextInfo *ContextInfo)
{
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    TClientDataSet *tree = GridClientDataSet.get();
    const bool expanding = ActAsTreeExpandId != -1;

    // 1: clearing
    if (tree->Active()) {
        if (!expanding || (IsMasterView && ksProgTreeId == ActAsTreeExpandId)) {
            tree->EmptyDataSet();
        } else if (LocateTreeNode(tree, ActAsTreeExpandId, TreeMemberIdField, RestoreKey, RestoreRow)) {
            // The node's earlier children and their loaded descendants go; the next expansion replaces them.
            const int level = tree->FindField(kLevel)->AsInteger();
            const int node = tree->RecNo();
            tree->Next();
            // Delete itself brings up the next row, hence no Next in the loop. After a level 0
            // node followed by levels 1, 2, 1, 0, three rows go and the last stays.
            while (!tree->Eof() && tree->FindField(kLevel)->AsInteger() > level)
                tree->Delete();
            tree->SetRecNo(node);
        }
    } else {
        tree->ClearFields();
        tree->FieldDefs()->Clear();
        tree->IndexDefs()->Clear();
        tree->SetIndexName(QString());
        for (int i = 0; i < ds->FieldDefs()->Count(); ++i) {
            TFieldDef *def = tree->FieldDefs()->AddFieldDef();
            def->Assign(*ds->FieldDefs()->Items(i));
            def->Attributes = 0;
            // With the flags gone and auto-increment turned into a plain integer, the loaded rows'
            // values, ids included, can be written as they are.
            def->Required = false;
            if (def->DataType == ftAutoInc)
                def->DataType = ftInteger;
        }
        tree->FieldDefs()->Add(kCaption, ftWideString, 150);
        tree->FieldDefs()->Add(kLevel, ftInteger);
        tree->FieldDefs()->Add(kExpanded, ftBoolean);
        tree->FieldDefs()->Add(kIsLeaf, ftBoolean);
        tree->FieldDefs()->Add(kImageIndex, ftInteger);
        tree->CreateDataSet();
    }
    tree->SetLogChanges(false);

    // 2-3
    dm.LocateView(Current_ksViewId, true);
    const TClientDataSet *view = dm.ksViewCDS.get();
    const QString leafField = MetaText(view, "TreeIsLeafField");
    const int nodeImage = ImageNumber(MetaText(view, "TreeNodeImgIndex"));
    const int leafImage = ImageNumber(MetaText(view, "TreeLeafImgIndex"));
    const int selectedImage = ImageNumber(MetaText(view, "TreeNodeSelIndex"));
    // Searched again because step 1 may have emptied the table. With no node found, the rows go to
    // the end at level 0.
    const bool haveNode = expanding && LocateTreeNode(tree, ActAsTreeExpandId, TreeMemberIdField, RestoreKey, RestoreRow);

    // 4-5: the insertion point and the level
    int level = 0;
    bool append = true;
    if (haveNode) {
        level = tree->FindField(kLevel)->AsInteger() + 1;
        // A node in the last row has nothing after it to insert before.
        append = tree->RecNo() == tree->RecordCount();
        tree->Edit();
        tree->FindField(kExpanded)->SetAsBoolean(true);
        TField *selected = TreeSelectedIndexField.isEmpty() ? nullptr : tree->FindField(TreeSelectedIndexField);
        tree->FindField(kImageIndex)->SetAsInteger(!TreeImageIndexField.isEmpty() && selected
                                                           ? ImageNumber(selected->AsString())
                                                           : selectedImage);
        tree->Post();
    }

    // 6: the new rows, each right after the one before
    TField *leaf = leafField.isEmpty() ? nullptr : ds->FindField(leafField);
    TField *image = TreeImageIndexField.isEmpty() ? nullptr : ds->FindField(TreeImageIndexField);
    const bool imageInTree = image && tree->FindField(TreeImageIndexField);
    const QString noCaption = dm.DoLocalize(654, QStringLiteral("<CaptionFields niso vpisani>"));
    for (ds->First(); !ds->Eof(); ds->Next()) {
        if (append) {
            tree->Append();
        } else {
            // Insert places a row before the current one, so the cursor first steps past the row
            // just posted, or past the node on the first turn. That keeps the loaded order.
            tree->Next();
            if (tree->Eof())
                tree->Append();
            else
                tree->Insert();
        }
        CopyMatchingFieldValues(ds, tree);
        // Without a leaf field every row is a leaf; with one, "0" alone marks a node, and empty
        // text still means a leaf.
        const bool isLeaf = !leaf || leaf->AsString() != QLatin1String("0");
        tree->FindField(kIsLeaf)->SetAsBoolean(isLeaf);
        tree->FindField(kExpanded)->SetAsBoolean(false);
        tree->FindField(kLevel)->SetAsInteger(level);
        tree->FindField(kCaption)->SetAsString(CaptionFields.isEmpty() ? noCaption : dm.GetCurentCaption(ds, CaptionFields));
        tree->FindField(kImageIndex)->SetAsInteger(imageInTree ? ImageNumber(image->AsString())
                                                   : isLeaf    ? leafImage
                                                               : nodeImage);
        tree->Post();
    }

    // 7: the grid's table takes the whole tree
    ds->Close();
    ds->SetData(tree->Data());

    // 8: the row to stand on
    if (ds->IsEmpty())
        return;
    // ContextInfo is merely tested for presence. With it, a row number from 1 up wins over the
    // key; without it, a given key leads to RestoreRow, or to the last row when that is below 1.
    // Row numbers are capped: 12 in a table of 8 rows means 8.
    if (ContextInfo) {
        if (RestoreRow < 1 && RestoreKey != -1 && ds->FindField(PrimaryIndexFields))
            ds->Locate(PrimaryIndexFields, Variant(RestoreKey), 0);
        else if (RestoreRow >= 1)
            ds->SetRecNo(std::min(RestoreRow, ds->RecordCount()));
    } else if (RestoreKey != -1) {
        ds->SetRecNo(RestoreRow >= 1 ? std::min(RestoreRow, ds->RecordCount()) : ds->RecordCount());
    } else if (expanding) {
        LocateTreeNode(ds, ActAsTreeExpandId, TreeMemberIdField, RestoreKey, RestoreRow);
    }
}
