#pragma once

#include "Client/helpers/kFilterInfo.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// Filter descriptions with a field name and converted value, and the list that points to them.
struct FilterList
{
    std::vector<std::unique_ptr<PCustomFilterInfo>> owned;
    TFilterInfoList list;

    FilterList(std::initializer_list<std::pair<QString, QString>> items)
    {
        for (const auto &[name, value] : items) {
            owned.push_back(std::make_unique<PCustomFilterInfo>());
            owned.back()->FieldName = name;
            owned.back()->ConvertedValue = value;
            list.append(owned.back().get());
        }
    }
};

// A data set with a nested "Lines" table, under replaced format settings.
class DataSetFixture : public ::testing::Test
{
protected:
    TClientDataSet ds;
    TClientDataSet *lines = nullptr;
    TFormatSettings fs;
    std::unique_ptr<ScopedFormatSettings> scoped;

    void UseDecimalSeparator(char separator)
    {
        fs.DecimalSeparator = QLatin1Char(separator);
        scoped = std::make_unique<ScopedFormatSettings>(fs);
    }

    // Adds the nested "Lines" field with one integer "Qty" column.
    void AddLinesDef()
    {
        TFieldDef *n = ds.FieldDefs()->AddFieldDef();
        n->Name = "Lines";
        n->DataType = ftDataSet;
        n->ChildDefs()->Add("Qty", ftInteger);
    }

    // Goes to the first record and gives its nested table one line with Qty 5.
    void OpenFirstLines()
    {
        ds.First();
        lines = static_cast<TDataSetField *>(ds.FieldByName("Lines"))->NestedDataSet();
        lines->AppendRecord({Variant(5)});
    }
};
