#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

class TQRBand;
class TQRCompositeReport;
class TQuickRep;

// What the generator's and the data module's handlers of banded reports share.

// A band's look by the type of its record (the field "ksRecordTypeId" of a sub-detail's data set): the
// frame lines and font style are cleared; with ByType and a type, bit 0 hides the band, 1 bold, 2 double
// height, 3 top line, 4 bottom line, and the band is as high as its first control (also without a value
// when HeightWithoutValue). The type's bits, 0 without one.
quint32 StyleBandByRecordType(TQRBand *Band, bool ByType, bool HeightWithoutValue, bool &PrintBand);

// A page of a member of a composite: a member other than the active one starts at page 1 and becomes
// active, the active one goes on; Total is the member's page count of the first pass (empty without counts).
void StepMemberPage(TQuickRep *Report, const std::vector<TQuickRep *> &Members, const QStringList &PageCounts,
                    QString &ActiveReport, int &CurrentPage, QString &Total);

// The members in order into the composite; the first becomes the active one.
void AddMemberReports(TQRCompositeReport *Composite, const std::vector<TQuickRep *> &Members, QString &ActiveReport);
