#pragma once

#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"

#include <QString>

#include <memory>
#include <vector>

// The data module of the edit form benchmarks: view 1 ("Pogled") with its tabs T1..Tn, the process's data
// module while it lives. The benchmark fills the view's specifications and field kinds.
struct TEditFormBenchDm
{
    TksDM dm;
    explicit TEditFormBenchDm(int tabs)
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        FillBenchTable(dm.ksViewCDS.get(), {{"ksViewId", ftInteger}, {"Caption", ftWideString}}, {{Variant(1), Variant(QStringLiteral("Pogled"))}});
        std::vector<std::vector<Variant>> rows;
        for (int t = 1; t <= tabs; ++t)
            rows.push_back({Variant(t), Variant(1), Variant(QStringLiteral("T%1").arg(t)), Variant(QStringLiteral("Zavihek %1").arg(t)),
                            Variant(t), Variant(QStringLiteral("0")), Variant(QStringLiteral("1")), Variant(QStringLiteral("0"))});
        FillBenchTable(dm.ksEditTabCDS.get(),
                       {{"ksEditTabId", ftInteger}, {"ksViewId", ftInteger}, {"Code", ftWideString}, {"Caption", ftWideString},
                        {"FOrder", ftInteger}, {"GridStyle", ftWideString}, {"Visible", ftWideString}, {"TabOnDemand", ftWideString}},
                       rows);
    }
    ~TEditFormBenchDm() { ksDM = nullptr; }
    TEditFormBenchDm(const TEditFormBenchDm &) = delete;
    TEditFormBenchDm &operator=(const TEditFormBenchDm &) = delete;

    // A form on view 1 with one record of these fields and values, on its first row.
    static std::unique_ptr<TClientEdit> NewForm(const std::vector<std::pair<QString, TFieldType>> &fields,
                                                const std::vector<Variant> &row)
    {
        auto form = std::make_unique<TClientEdit>();
        form->Request = ksDM->GetNullRequest(*form->RequestDoc);
        form->Request.Body().Set_Master_ksViewId(1);
        FillBenchTable(form->ClientDataSet.get(), fields, {row});
        form->ClientDataSet->First();
        // The show step's load takes the packet in place of the server's.
        form->ClientDataSetBase64Data = QString::fromLatin1(form->ClientDataSet->Data().toBase64());
        return form;
    }
};
