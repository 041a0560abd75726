/*
 * Hands out negative keys for new rows of a client table and turns byte arrays into hash text; the
 * two functions share nothing.
 */
#include "Client/helpers/kRecordKeys.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QCryptographicHash>

#include <algorithm>

int NextClientAutoIncValue(TClientDataSet *DataSet, const QString &KeyFields)
{
    if (!DataSet)
        return -2;
    const QString name = QStringLiteral("mojAUTOINCVALUE");
    const Variant kept = DataSet->GetOptionalParam(name);
    int next = 0;
    // Once a value is kept, the rows are not read again: -3 gives -4, even if lower keys have come
    // in since.
    if (!VarIsEmpty(kept) && !VarIsNull(kept)) {
        next = VarToStr(kept).toInt() - 1;
    } else {
        // The lowest key so far, the rows walked once; a fresh table starts at -1.
        int lowest = 0;
        // Of a key such as "ID;LINE" only the first field counts.
        const QString keyField = KeyFields.section(QLatin1Char(';'), 0, 0).trimmed();
        TField *key = DataSet->FindField(keyField);
        if (!key)
            throw Exception(QStringLiteral("Field '%1' not found").arg(keyField));
        if (DataSet->Active()) {
            const TBookmark at = DataSet->GetBookmark();
            for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
                lowest = std::min(lowest, key->AsInteger());
            if (DataSet->BookmarkValid(at))
                DataSet->GotoBookmark(at);
        }
        // Starting from 0, keys 5 and -2 give -3, while all-positive keys, no rows or a closed
        // table give -1.
        next = lowest - 1;
    }
    DataSet->SetOptionalParam(name, Variant(next));
    return next;
}

QString Sha1HexOfByteArray(const Variant &Bytes)
{
    if (!VarIsArray(Bytes))
        throw Exception(QStringLiteral("Not supported. Only OleVariant of type ByteArray is currently allowed."));
    return QString::fromLatin1(QCryptographicHash::hash(VarArrayToBytes(Bytes), QCryptographicHash::Sha1).toHex());
}
