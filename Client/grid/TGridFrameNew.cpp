/*
 * Builds the frame's three tables from the data module's field definitions and holds the parsed
 * grid context. The constructor ties the index step to the schema table's opening, so it runs
 * again on each open. SetGridContext replaces the context as a whole or clears it, and
 * BeforeDestroy releases everything, after which none of it may be used.
 */
#include "Client/grid/TGridFrameNew.h"

#include "Client/helpers/kFieldDefs.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLTree.h"

#include <QRegularExpression>

TGridFrameNew::TGridFrameNew(QWidget *parent) : TGridFrame(parent)
{
    ObjectActionsCDS = NewTableWithDefs(ksDM ? ksDM->ObjectActionFieldDefs.get() : nullptr);
    ReportsCDS = NewTableWithDefs(ksDM ? ksDM->ReportsFieldDefs.get() : nullptr);
    DSchemaCDS = NewTableWithDefs(ksDM ? ksDM->DSchemaFieldDefs.get() : nullptr);
    // The schema's rows are visited in column order.
    DSchemaCDS->AfterOpen = [](TDataSet *DataSet) {
        auto *schema = static_cast<TClientDataSet *>(DataSet);
        // The index needs all three fields; a schema without one of them keeps its own order.
        if (!schema->FindField(QStringLiteral("ksViewId")) || !schema->FindField(QStringLiteral("Order")) ||
            !schema->FindField(QStringLiteral("ksViewSpecId")))
            return;
        if (!schema->GetIndexNames().contains(QStringLiteral("DSchemaIdx")))
            schema->AddIndex(QStringLiteral("DSchemaIdx"), QStringLiteral("ksViewId;Order;ksViewSpecId"),
                             ixCaseInsensitive);
        schema->SetIndexName(QStringLiteral("DSchemaIdx"));
    };
}

TGridFrameNew::~TGridFrameNew() = default;

void TGridFrameNew::SetGridContext(const QString &Context)
{
    if (Context.trimmed().isEmpty()) {
        FGridContext.reset();
        return;
    }
    // A text of declarations and comments alone has no root: no context either.
    static const QRegularExpression noise(QStringLiteral("<\\?.*?\\?>|<!--.*?-->"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // "<!-- <a/> -->" leaves no "<" behind, so a tag inside a comment does not count as a root.
    if (!QString(Context).remove(noise).contains(QLatin1Char('<'))) {
        FGridContext.reset();
        return;
    }
    // Parsed apart, so an exception leaves FGridContext untouched.
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(Context);
    if (tree->DocumentElement())
        FGridContext = std::move(tree);
    else
        FGridContext.reset();
}

void TGridFrameNew::BeforeDestroy(QWidget *Host)
{
    // Goes first, while the tables still exist.
    TGridFrame::BeforeDestroy(Host);
    FGridContext.reset();
    ObjectActionsCDS.reset();
    ReportsCDS.reset();
    DSchemaCDS.reset();
}
