#include "Client/screens/TGlavni.h"

#include "Client/grid/TGridFrame.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/session/TksDM.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>

TGlavni::TGlavni(QWidget *parent) : TGlavni(parent, false) {}

TGlavni::TGlavni(QWidget *parent, bool XmlFrames) : QWidget(parent), RequestDoc(std::make_unique<TXMLDocument>())
{
    setObjectName(QStringLiteral("Glavni"));
    Build(XmlFrames);
}

TGlavni::~TGlavni()
{
    for (TGridFrame *f : {RightFrame, SubDetailFrame, DetailFrame, MasterFrame})
        f->BeforeDestroy(this);
}

void TGlavni::Build(bool XmlFrames)
{
    const auto frame = [this, XmlFrames](const char *name) -> TGridFrame * {
        TGridFrame *f = XmlFrames ? new TGridFrameNew(this) : new TGridFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        return f;
    };
    const auto tabs = [this](const char *name) {
        auto *t = new QTabBar(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setDocumentMode(true);
        t->setExpanding(false);
        return t;
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FilterPanel = new QWidget(this);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    auto *filters = new QHBoxLayout(FilterPanel);
    filters->setContentsMargins(2, 2, 2, 2);
    CardsToolBar = new QWidget(FilterPanel);
    FilterToolBar = new QWidget(FilterPanel);
    FilterFPanel = new QWidget(FilterPanel);
    CardsToolBar->setObjectName(QStringLiteral("CardsToolBar"));
    FilterToolBar->setObjectName(QStringLiteral("FilterToolBar"));
    FilterFPanel->setObjectName(QStringLiteral("FilterFPanel"));
    for (QWidget *w : {CardsToolBar, FilterToolBar, FilterFPanel})
        filters->addWidget(w);
    layout->addWidget(FilterPanel);

    RightSplitter = new QSplitter(Qt::Horizontal, this);
    RightSplitter->setObjectName(QStringLiteral("RightSplitter"));
    MasterDetailSplitter = new QSplitter(Qt::Vertical, RightSplitter);
    MasterDetailSplitter->setObjectName(QStringLiteral("MasterDetailSplitter"));

    auto *master = new QWidget(MasterDetailSplitter);
    auto *masterLayout = new QVBoxLayout(master);
    masterLayout->setContentsMargins(0, 0, 0, 0);
    masterLayout->setSpacing(0);
    MasterTabControl = tabs("MasterTabControl");
    masterLayout->addWidget(MasterTabControl);
    Placeholder = new QLabel(master);
    Placeholder->setObjectName(QStringLiteral("Placeholder"));
    Placeholder->setAlignment(Qt::AlignCenter);
    Placeholder->setWordWrap(true);
    masterLayout->addWidget(Placeholder, 1);
    MasterFrame = frame("MasterFrame");
    MasterFrame->IsMasterView = true;
    MasterFrame->hide();
    masterLayout->addWidget(MasterFrame, 1);

    auto *detail = new QWidget(MasterDetailSplitter);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    DetailTabControl = tabs("DetailTabControl");
    detailLayout->addWidget(DetailTabControl);
    SubDetailSplitter = new QSplitter(Qt::Vertical, detail);
    SubDetailSplitter->setObjectName(QStringLiteral("SubDetailSplitter"));
    DetailFrame = frame("DetailFrame");
    DetailFrame->setParent(SubDetailSplitter);
    DetailFrame->IsDetailView = true;
    DetailFrame->ParentFrame = MasterFrame;
    auto *subDetail = new QWidget(SubDetailSplitter);
    auto *subDetailLayout = new QVBoxLayout(subDetail);
    subDetailLayout->setContentsMargins(0, 0, 0, 0);
    SubDetailTabControl = tabs("SubDetailTabControl");
    subDetailLayout->addWidget(SubDetailTabControl);
    SubDetailFrame = frame("SubDetailFrame");
    SubDetailFrame->IsSubDetailView = true;
    SubDetailFrame->ParentFrame = DetailFrame;
    subDetailLayout->addWidget(SubDetailFrame);
    detailLayout->addWidget(SubDetailSplitter, 1);
    detail->hide();

    auto *right = new QWidget(RightSplitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    RightTabControl = tabs("RightTabControl");
    rightLayout->addWidget(RightTabControl);
    RightFrame = frame("RightFrame");
    RightFrame->IsRightView = true;
    RightFrame->ParentFrame = MasterFrame;
    rightLayout->addWidget(RightFrame);
    right->hide();
    layout->addWidget(RightSplitter, 1);

    for (QTabBar *t : {MasterTabControl, DetailTabControl, SubDetailTabControl, RightTabControl})
        t->hide();
    FilterPanel->hide();
    connect(MasterTabControl, &QTabBar::currentChanged, this, [this](int index) { MasterTabControlChange(index); });

    // The frames write into and read from the window's request; their lists exist from here on.
    if (ksDM)
        WindowRequest();
    for (TGridFrame *f : Frames()) {
        f->SimpleFilterKindBtnClick(nullptr);
        f->AfterCreate(this);
    }
}

QList<TGridFrame *> TGlavni::Frames() const { return {MasterFrame, DetailFrame, SubDetailFrame, RightFrame}; }

IXMLRequest &TGlavni::WindowRequest()
{
    if (Request.IsNull() && ksDM)
        Request = ksDM->GetNullRequest(*RequestDoc);
    return Request;
}

TClientDataSet *TGlavni::MasterDataSet() const { return MasterFrame->ClientDataSet.get(); }

QString TGlavni::MasterPrimaryIndexFields() const { return MasterFrame->PrimaryIndexFields; }

void TGlavni::HideScreenControls()
{
    FilterPanel->hide();
    for (QTabBar *t : {MasterTabControl, DetailTabControl, SubDetailTabControl, RightTabControl})
        t->hide();
    for (QSplitter *s : {MasterDetailSplitter, SubDetailSplitter, RightSplitter})
        s->hide();
}

QString TGlavni::PlaceholderText() const
{
    // The screen's caption from the cache when it is there; the ids name it in any case.
    QString screen;
    if (ksDM && FNodeInfo.ksScreenId != -1 && ksDM->ksScreenCDS->Active() && ksDM->LocateScreen(FNodeInfo.ksScreenId))
        if (const TField *caption = ksDM->ksScreenCDS->FindField(QStringLiteral("Caption")))
            screen = caption->AsString() + QLatin1Char('\n');
    return QStringLiteral("%1\n%2ksScreenId %3, ksDMxId %4")
            .arg(NodeText, screen)
            .arg(FNodeInfo.ksScreenId)
            .arg(FNodeInfo.ksDMxId);
}

void TGlavni::ShowNode() { Placeholder->setText(PlaceholderText()); }

QString TGlavni::ArrangedText() const
{
    // The view's and layout's captions from the cache where they are, their ids in any case.
    const auto caption = [](TClientDataSet *table, bool found) {
        if (!found)
            return QString();
        const TField *f = table->FindField(QStringLiteral("Caption"));
        return f ? QStringLiteral(" \"%1\"").arg(f->AsString()) : QString();
    };
    const IXMLRequest &request = Request;
    const int viewId = request.IsNull() ? -1 : request.Body().Master_ksViewId();
    const int layoutId = request.IsNull() ? -1 : request.Body().Master_ksLayoutId();
    QString view, layout;
    if (ksDM && viewId != -1 && ksDM->ksViewCDS->Active())
        view = caption(ksDM->ksViewCDS.get(), ksDM->LocateView(viewId, false));
    if (ksDM && layoutId != -1 && ksDM->ksLayoutCDS->Active())
        layout = caption(ksDM->ksLayoutCDS.get(), ksDM->LocateLayout(layoutId));
    return QStringLiteral("%1\nksViewId %2%3\nksLayoutId %4%5\nksScreenViewId %6")
            .arg(NodeText)
            .arg(viewId)
            .arg(view)
            .arg(layoutId)
            .arg(layout)
            .arg(MasterFrame->Current_ksScreenViewId);
}

void TGlavni::ShowArranged()
{
    Placeholder->setText(ArrangedText());
    // The master frame holds the grid once it is arranged for a view; the place names what it shows
    // until then.
    const bool arranged = MasterFrame->Current_ksViewId != -1 || MasterFrame->FrameType != 0;
    Placeholder->setVisible(!arranged);
    MasterFrame->setVisible(arranged);
    MasterDetailSplitter->show();
    RightSplitter->show();
    if (arranged)
        ArrangeDetails();
}

void TGlavni::MasterTabControlChange(int Index)
{
    if (Index < 0 || Index >= MasterTabs.size() || !ksDM || WindowRequest().IsNull())
        return;
    const int screenViewId = MasterTabs.at(Index).toInt();
    if (screenViewId == MasterFrame->Current_ksScreenViewId)
        return;
    TClientDataSet *rows = ksDM->ksScreenViewCDS.get();
    if (!rows->Active() || !kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(screenViewId)}))
        return;
    const TXMLBody body = Request.Body();
    const auto number = [rows](const char *name) {
        const TField *f = rows->FindField(QString::fromLatin1(name));
        return f && !f->AsString().trimmed().isEmpty() ? StrToIntDef(f->AsString().trimmed(), -1) : -1;
    };
    body.Set_Master_ksViewId(number("ksViewId"));
    body.Set_Master_ksLayoutId(number("ksLayoutId"));
    MasterFrame->Current_ksScreenViewId = screenViewId;
    MasterFrame->DoArrange(RequestDoc.get(), false, true, false, nullptr, -1, false, false);
    ShowArranged();
}

bool TGlavni::DisabledGroupBy(int ksViewId, const QString &FieldName, const QList<PCustomFilterInfo *> &Filters,
                              const TNameValueList *GroupBy, const TNameValueList *FSum)
{
    if (!ksDM || !ksDM->ksViewSpecCDS->Active() || !GroupBy)
        return false;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    const auto locate = [specs, ksViewId](const QString &name) {
        return kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(ksViewId), Variant(name)});
    };
    if (!locate(FieldName))
        return false;
    const TField *sqlField = specs->FindField(QStringLiteral("SQLFieldName"));
    const QString sql = sqlField ? sqlField->AsString() : QString();
    QString base = sql;
    QString remainder = sql;
    if (const qsizetype open = sql.indexOf(QLatin1Char('[')); open >= 0) {
        const qsizetype close = sql.indexOf(QLatin1Char(']'), open + 1);
        base = sql.mid(open + 1, close < 0 ? -1 : close - open - 1);
        remainder = sql.mid(open + 1);
    }
    // Each further bracket names a table; its qualifier must belong to the base name.
    while (remainder.contains(QLatin1Char('['))) {
        qsizetype at = remainder.indexOf(QLatin1Char('['));
        const qsizetype closing = remainder.indexOf(QLatin1String("]:"));
        if (closing >= 0 && closing < at) {
            at = remainder.indexOf(QLatin1Char('['), at + 1);
            if (at < 0)
                break;
        }
        const QString after = remainder.mid(at + 1);
        QString qualifier;
        const qsizetype slash = after.indexOf(QLatin1Char('\\'));
        const qsizetype dot = after.indexOf(QLatin1Char('.'));
        if (slash >= 0)
            qualifier = after.mid(1, slash - 1);
        else if (dot >= 0 && dot < remainder.indexOf(QLatin1Char('[')))
            qualifier = after.mid(1, dot - 1);
        if (!qualifier.isEmpty() && !base.contains(qualifier))
            return false;
        remainder = after;
    }
    // A display field groups as its id field.
    if (base.toUpper().contains(QLatin1String("ID")))
        while (base.size() >= 2 && !base.toUpper().endsWith(QLatin1String("ID")))
            base.chop(1);
    if (base.contains(QLatin1Char('{')) || base.contains(QLatin1Char('[')) || !locate(base))
        return false;
    const int viewSpecId = StrToIntDef(specs->FieldByName(QStringLiteral("ksViewSpecId"))->AsString(), -1);
    const PCustomFilterInfo *filter = nullptr;
    for (const PCustomFilterInfo *f : Filters)
        if (f && f->ksViewSpecId == viewSpecId)
            filter = f;
    if (!filter)
        return false;
    QString value = filter->Value();
    if (value == QLatin1String("§USERPREFERENCE§") || value == QLatin1String("§USERPREFERENCEFIXED§"))
        value = ksDM->GetUserPreference(specs->FieldByName(QStringLiteral("FieldName"))->AsString());
    const QString mode = GroupBy->Value(FieldName);
    bool result = !filter->ExecutedValue.isEmpty() && filter->Visible == QLatin1String("1") && !value.isEmpty() &&
                  !value.contains(QLatin1Char('@')) && filter->ExecutedNegation != QLatin1String("1") &&
                  (filter->FilterValueType == 0 || filter->FilterValueType == 2) &&
                  !filter->Value().contains(QLatin1Char(';')) &&
                  (mode == QLatin1String("1") || mode == QLatin1String("2"));
    if (result && FSum) {
        // A total that depends on this grouping level keeps it.
        const int n = GroupBy->IndexOfName(FieldName) + 1;
        const QString sums = FSum->Lines().join(QString());
        const qsizetype at = sums.indexOf(QStringLiteral(":%1").arg(n));
        if (at > 0)
            result = false;
    }
    return result;
}
