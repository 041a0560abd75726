#pragma once

// The in-memory table. Its members are grouped by topic below; each topic has its own source file:
//   construction, open and close, field storage, nested tables .... Platform/data/ClientDataSet.cpp
//   the view: index, range and filter over the rows; current row .. Platform/data/ClientDataSetView.cpp
//   navigation, editing, bookmarks ................................ Platform/data/ClientDataSetEditing.cpp
//   indexes and key searches ...................................... Platform/data/ClientDataSetIndexes.cpp
//   ranges ........................................................ Platform/data/ClientDataSetRanges.cpp
//   Locate and Lookup ............................................. Platform/data/ClientDataSetLocate.cpp
//   change log, save points, delta ................................ Platform/data/ClientDataSetChangeLog.cpp
//   packets, appending and merging, packet parameters ............. Platform/data/ClientDataSetPackets.cpp
//   rows built apart and handed over whole (TRowBatch) ............. Platform/data/ClientDataSetRowBatch.cpp
//   clones ........................................................ Platform/data/ClientDataSetClones.cpp
//   maintained aggregates ......................................... Platform/data/Aggregates.cpp
// Beneath them: the shared rows, their indexes and the change log (CdsPrivate.h, Store.cpp), cell values
// (Cells.cpp), and the packet readers and writers (BinaryPacket.h/.cpp, XmlPacket.h/.cpp).

#include "Platform/data/DataSet.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TIndexDefs;
class TAggregates;
class TDataSetField;
class TRowBatch;

enum TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };

// The in-memory table: rows kept in a compact typed form, local indexes, ranges, filters, a change
// log with save points, maintained aggregates, nested tables, clones sharing the rows, and data
// packets in a binary form of our own and in the XML DATAPACKET form.
class TClientDataSet : public TDataSet
{
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *owner = nullptr);
    ~TClientDataSet() override;

    // Builds the table from FieldDefs (or from the fields added by hand) and opens it empty.
    void CreateDataSet();
    // Removes every row and the change log; the table stays open.
    void EmptyDataSet();

    // Navigation.
    void First() override;
    void Last() override;
    void Next() override;
    void Prior() override;
    int MoveBy(int distance) override;
    bool Bof() const override;
    bool Eof() const override;
    int RecNo() const override;
    void SetRecNo(int value) override;
    int RecordCount() const override;
    bool IsEmpty() const override;

    // Editing.
    void Append() override;
    void Insert() override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;
    bool ReadOnly = false;

    TBookmark GetBookmark() const override;
    void GotoBookmark(const TBookmark &bookmark) override;
    bool BookmarkValid(const TBookmark &bookmark) const override;
    int CompareBookmarks(const TBookmark &a, const TBookmark &b) const override;
    // Whether the current row is the bookmark's (GetBookmark() == bookmark, without making one).
    bool AtBookmark(const TBookmark &bookmark) const;

    // Search. Key values: one value, or a variant array of one value per field.
    bool Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options) override;
    Variant Lookup(const QString &keyFields, const Variant &keyValues, const QString &resultFields) override;

    // Indexes. IndexName and IndexFieldNames exclude each other; switching keeps the current record.
    TIndexDefs *IndexDefs() const;
    QString IndexName() const;
    void SetIndexName(const QString &name);
    QString IndexFieldNames() const;
    void SetIndexFieldNames(const QString &names);
    int IndexFieldCount() const;
    TField *IndexFields(int i) const;
    void AddIndex(const QString &name, const QString &fields, TIndexOptions options,
                  const QString &descFields = QString(), const QString &caseInsFields = QString(),
                  int groupingLevel = 0);
    void DeleteIndex(const QString &name);
    QStringList GetIndexNames() const;
    // First, middle or last record of its group at a level of the current index (1 = first field).
    TGroupPosInds GetGroupState(int level) const;

    // Key searches on the current index. The search key and the range's start and end keys are three
    // buffers of their own: SetKey, SetRangeStart and SetRangeEnd start one empty (all fields, not
    // exclusive), EditKey, EditRangeStart and EditRangeEnd go on with it; the fields then take its values.
    void SetKey();
    void EditKey();
    bool GotoKey();
    void GotoNearest();
    // Search with these values for the leading index fields (not exclusive).
    bool FindKey(const std::vector<Variant> &keyValues);
    void FindNearest(const std::vector<Variant> &keyValues);
    // The buffer being edited: whether its key is left out (GotoNearest goes past it, a range bound
    // excludes it) and how many leading index fields it gives (0: all). Outside the editing of a key
    // both raise EDatabaseError.
    bool KeyExclusive() const;
    void SetKeyExclusive(bool value);
    int KeyFieldCount() const;
    void SetKeyFieldCount(int value);
    // Ranges. ApplyRange applies both bound buffers; SetRange sets both from values and applies them.
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void SetRange(const std::vector<Variant> &startValues, const std::vector<Variant> &endValues);
    void CancelRange();

    // Change log.
    bool LogChanges() const;
    void SetLogChanges(bool value);
    int ChangeCount() const;
    TUpdateStatus UpdateStatus() const;
    int SavePoint() const;
    void SetSavePoint(int value);
    bool UndoLastChange(bool followChange);
    void CancelUpdates();
    void RevertRecord();
    void MergeChangeLog();
    // The changed rows as a binary packet: the original and the changed form of a modified row (fields
    // that did not change unassigned), inserted rows, and deleted rows with their values.
    QByteArray Delta() const;

    // The row at pos of the current view (from 0, as RecNo - 1) as the fields read it while read runs:
    // the cursor does not move and no event fires, so that a grid can paint rows it does not visit. The
    // current row under edit reads its edit buffer. Calculated fields read null for any other row. False
    // (read not called) when pos is outside the view.
    bool ReadViewRow(int pos, const std::function<void()> &read) const;

    // Maintained aggregates.
    TAggregates *Aggregates() const;
    bool AggregatesActive() const;
    void SetAggregatesActive(bool value);

    // Packets.
    QByteArray Data() const;              // binary packet with the change log
    void SetData(const QByteArray &data); // empty closes the table; binary or XML recognised
    QByteArray XMLData() const;           // UTF-8 XML packet
    void SetXMLData(const QByteArray &xml);
    // The field definitions read again from the packet the table holds or is opening (in BeforeOpen);
    // nothing without one.
    void UpdateFieldDefs();
    void SaveToFile(const QString &fileName = QString(), TDataPacketFormat format = dfBinary) const;
    void LoadFromFile(const QString &fileName = QString());
    void SaveToStream(QIODevice *stream, TDataPacketFormat format = dfBinary) const;
    void LoadFromStream(QIODevice *stream);
    QString FileName;
    // Rows of a packet added to the open table (the change log untouched).
    void AppendData(const QByteArray &data, bool hitEOF = true);
    // Rows of a packet added, or replacing the rows with the same values in keyFields.
    void MergeData(const QByteArray &data, const QString &keyFields);
    // Every row and the change log replaced by the batch's rows, unmodified (the batch is emptied); its
    // columns must be the table's.
    void ReplaceRows(TRowBatch &rows);

    // Packet parameters. includeInDelta marks the ones that travel with the delta.
    Variant GetOptionalParam(const QString &name) const;
    void SetOptionalParam(const QString &name, const Variant &value, bool includeInDelta = false);

    // A second cursor on the same rows: edits through either are seen by both. reset drops the
    // source's index, range and filter; keepSettings keeps this data set's own.
    void CloneCursor(TClientDataSet *source, bool reset, bool keepSettings = false);

    // The owner field when this is the nested table of a data set field.
    TDataSetField *DataSetField() const;

    // The change log's row status as a delta sees it (unmodified rows of a delta are the originals).
    struct Private;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void FilterChanged() override;
    bool FieldIsNull(const TField *field) const override;
    Variant GetFieldValue(const TField *field, TDataSetState which) const override;
    void SetFieldValue(TField *field, const Variant &value) override;
    QString GetFieldText(const TField *field) const override;
    bool FieldNewValueAssigned(const TField *field) const override;

private:
    friend class TDataSetField;
    friend class TAggregate;
    friend class TField;
    friend class TRowBatch;
    std::unique_ptr<Private> d;
};
