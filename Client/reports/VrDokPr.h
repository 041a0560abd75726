#pragma once

#include "Platform/report/QuickRep.h"

#include <QImage>

#include <functional>

class TQRExpr;
class TQRGroup;
class TQRImage;
class TQRLabel;
class TQRRichText;
class TQRShape;
class TQRSubDetail;
class TQRSysData;

// The printout of a list view: a firm header (the logo, or lines from the firm's system variables), a
// title and filter line, the master data set's rows (Detail1) with column captions, optional grouping
// by one field with subtotals, and a second data set (Detail2) under each master row or after the list,
// with totals per data set.
class TVrstaDokPrn : public TQuickRep
{
    Q_OBJECT
public:
    explicit TVrstaDokPrn(QObject *owner = nullptr);
    ~TVrstaDokPrn() override;

    QString GroupByField;
    QString VrstaDok;
    QString NaslovFirma;
    // 0 left, 1 right, 2 centre.
    int HeaderAlignment = 2, FooterAlignment = 2;
    QString SumFields1, SumFields2;
    bool PrintNumber1 = false, PrintNumber2 = false;
    bool PrintHeader1 = true, PrintHeader2 = true;
    bool MasterDetail = false;
    bool LandScape = false;
    QString FontName;
    int FontSize = 0;
    QString IconFieldsM, IconFieldsD;
    // The firm's system variables (Company_Name, ...) and its logo (Company_Logo's picture).
    std::function<QString(const QString &code)> Variable;
    QImage CompanyLogo;

    // The designed bands and controls, by their names.
    TQRBand *PageHeader, *FirstPageHeader, *FirstPageHead, *PageHead, *TitleB, *Footer1, *GroupByFooter, *Footer2,
        *PageMidd, *PageFoot, *PageFooter, *NogaB;
    TQRGroup *Header1, *GroupByHeader, *Header2;
    TQRSubDetail *Detail1, *Detail2;
    TQRImage *Glava, *Noga;
    TQRRichText *GlavaRT, *NaslovRT, *FirstPageHeaderRT;
    TQRSysData *StranSD, *QRSysData2;
    TQRLabel *RepTitle, *Filtri, *NazivGroupBy;
    TQRShape *HeaderCrta2, *FooterCrta2;

    bool Pripravi();
    void OvrednotiPolja(const QStringList &Values);
    void Zakljuci();

    // The lines of the firm header text as built from the variables (empty lines left out).
    QStringList FirmHeaderLines() const;

private:
    struct Columns
    {
        TQRSubDetail *Detail;
        TQRBand *Header, *Footer, *GroupFooter;
        bool PrintNumber;
        QString Sums, IconFields;
        double Start;
    };
    void BuildColumns(const Columns &c);
    void BuildFirmHeader();
    static double CharWidth(int n, const QFont &font, const QFont &headerFont);
    double LineHeight(const QFont &font) const;

    void VrstaDokPrnBeforePrint(bool &PrintReport);
    void sysZapStPrint(QObject *sender, QString &value);

    int ZapSt1 = 1, ZapSt2 = 1;
    bool PrintFirsTime1 = true, PrintFirsTime2 = true;
};
