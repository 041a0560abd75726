/*
 * Passes the binding properties on to a field data link and calls ShowField after a new source or
 * field name and whenever the link reports changed data.
 */
#include "Platform/dbctrls/DBFieldLinked.h"

#include "Platform/data/DataSource.h"

TDBFieldLinked::TDBFieldLinked() : link(std::make_unique<TFieldDataLink>())
{
    // ShowField is still pure virtual here, so the call is only stored.
    link->OnDataChange = [this] { ShowField(); };
}

TDBFieldLinked::~TDBFieldLinked()
{
    link->OnDataChange = nullptr;
    link->OnUpdateData = nullptr;
}

TDataSource *TDBFieldLinked::DataSource() const { return link->DataSource(); }

void TDBFieldLinked::SetDataSource(TDataSource *source)
{
    link->SetDataSource(source);
    ShowField();
}

QString TDBFieldLinked::DataField() const { return link->FieldName(); }

void TDBFieldLinked::SetDataField(const QString &name)
{
    link->SetFieldName(name);
    ShowField();
}

TField *TDBFieldLinked::Field() const { return link->Field(); }
