#pragma once

// The client object: the library's one entry for the host. Each member forwards to the part of the
// library that does the work; a dispatch id or name it does not hold answers "Member not found.".

#include "Quellith/QlCom.h"

class TQlNetClient final : public INetClient, public IQlEventSource, public TQlComObject
{
public:
    TQlNetClient();
    ~TQlNetClient() override;

    QL_UNKNOWN_MEMBERS
    QL_DISPATCH_MEMBERS
    QlStatus Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept override;
    QlStatus Unadvise(uint32_t cookie) noexcept override;

    // Raises an event of INetClientEvents on the calling thread; by-reference arguments come back in
    // args. False when no host listens.
    bool RaiseEvent(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef);

    const TQlMemberTable &Members() const { return members; }

private:
    void *QueryInterfaceImpl(const QlGuid &iid);
    void BuildMembers();
    // The syntax editor of dispatch ids 4 and 5 (extended: useInReport and otherViews given).
    QString OpenSyntaxEditor(class TQlCall &c, bool extended);

    TQlMemberTable members{QStringLiteral("NetClient")};
    TQlEventPoint events{IID_INetClientEvents};
};

// The user setting "twainScannerSettings" through the client's events 3 and 4.
struct TQlScannerStore;
TQlScannerStore QlScannerStore(TQlNetClient &client);

// The host's notification callback, one for the process; notifications before it is set are lost.
void QlSetNotifyDelegate(TQlNotifyDelegate callback);
void QlNotify(const QString &eventId, const QString &data);

// %NAME% tokens replaced by environment variables or well-known folders.
QString QlParsePath(const QString &path);

// Creates one control of each kind, lets each make its window when on the GUI thread, and disposes both.
void QlPreLoadControls();
