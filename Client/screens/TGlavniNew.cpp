#include "Client/screens/TGlavniNew.h"

#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"

TGlavniNew::TGlavniNew(QWidget *parent) : TGlavni(parent, true), ScreenTabsCDS(std::make_unique<TClientDataSet>()) {}

TGlavniNew::~TGlavniNew() = default;
