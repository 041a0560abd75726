/*
 * Replaces tokens written in filter and field values, such as "§CUSR§", with what they stand for
 * in this session. A value passes the tests in a fixed order: user preference, dates, session
 * values, then the server's variables in ksVariableCDS, whose own value may hold a token and start
 * another round. One overload works on text and on lists parted by ";", the other on a single
 * value that may come back as a date or null for a field. SessionVariableValue asks for session
 * values alone.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/session/kSessionControls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Variant.h"

namespace {

const QChar SectionSign(0x00A7);

bool IsPreferenceToken(const QString &value)
{
    return value == QStringLiteral("§USERPREFERENCE§") || value == QStringLiteral("§USERPREFERENCEFIXED§");
}

// The debug line of a chain of server variables that did not end; the token stays as written.
QString VariableChainStopped(const QString &token)
{
    return QStringLiteral("Variable chain stopped after %1 resolutions at %2").arg(TksDM::kMaxVariableResolutions).arg(token);
}

} // namespace

namespace {

// The session's values by token; false for a token that is none of them.
struct TSessionTokens
{
    TksDM &dm;
    // Needed by Window alone, to find the window the request came from.
    QObject *sender;

    // Like its siblings, leaves out untouched when the token is not of its group, so the callers
    // can chain the tests with || and stop at the first hit.
    bool Basic(const QString &v, QString &out) const
    {
        if (v == QStringLiteral("§CUSR§"))
            out = QString::number(dm.kusUserId);
        else if (v == QStringLiteral("§CURRENT_SESSIONID§"))
            out = QString::number(dm.kuaSessionId);
        else
            return false;
        return true;
    }
    bool User(const QString &v, QString &out) const
    {
        const std::pair<const char16_t *, const QString *> users[] = {
                {u"§CUSRNAME§", &dm.UserLongName},       {u"§CUSRUSERNAME§", &dm.UserUserName},
                {u"§CUSRINITIALS§", &dm.UserInitials},   {u"§CUSRINITIALSLF§", &dm.UserInitialsLF},
                {u"§FULLCUSRNAME§", &dm.FullUserLongName}, {u"§CUSREMAIL§", &dm.UserEMail},
                {u"§CUSRPHONE§", &dm.UserPhone},         {u"§USERISADMIN§", &dm.UserIsAdmin},
        };
        for (const auto &[token, value] : users)
            if (v == QStringView(token)) {
                out = *value;
                return true;
            }
        return false;
    }
    bool Other(const QString &v, QString &out) const
    {
        if (v == QStringLiteral("§CEMPL§"))
            out = dm.keEmployeeId;
        else if (v == QStringLiteral("§CMUSR§"))
            out = QString::number(dm.Master_kusUserId);
        else if (v == QStringLiteral("§CLIENT_MODE§"))
            out = QString::number(dm.ClientMode);
        else if (v == QStringLiteral("§LOGINTIME§"))
            out = DateTimeToYmdHnsText(dm.LoginTime);
        else
            return false;
        return true;
    }
    bool Window(const QString &v, QString &out) const
    {
        if (v == QStringLiteral("§MASTER_ID§")) {
            const IksScreenWindow *window = dm.GetGlavniFromSender(sender);
            out = window ? QString::number(dm.GetCurentPosition(window->MasterDataSet(), window->MasterPrimaryIndexFields(),
                                                                false, true))
                         : QStringLiteral("-1");
            return true;
        }
        if (v == QStringLiteral("§CTREE§")) {
            const IksScreenWindow *window = dm.GetGlavniFromSender(sender);
            out.clear();
            if (window) {
                const PNodeInfo node = window->NodeInfo();
                // A node whose parent is 1 or -1, that is not its own parent and has
                // FilterAlsoRoot off, gives its RootPositionId: 40 becomes "40", and -1 an empty
                // text. In other cases, for example with parent 5, the result is ksProgTreeId.
                if (node.ksDMxId != node.Parent_ksDMxId && !node.FilterAlsoRoot &&
                    (node.Parent_ksDMxId == 1 || node.Parent_ksDMxId == -1))
                    out = node.RootPositionId == -1 ? QString() : QString::number(node.RootPositionId);
                else
                    out = QString::number(node.ksProgTreeId);
            }
            return true;
        }
        return false;
    }
};

} // namespace

bool TksDM::SessionVariableValue(QObject *Sender, const QString &Token, QString &Value)
{
    // The user's name, e-mail and phone tokens are not tried, so "§CUSRNAME§" gives false and
    // Value stays as it was.
    const TSessionTokens tokens{*this, Sender};
    return tokens.Basic(Token, Value) || tokens.Other(Token, Value) || tokens.Window(Token, Value);
}

QString TksDM::PretvoriPrekoVsehSpremenljivk(QObject *Sender, const QString &FieldName, QStringList *Values,
                                             const QString &FilterValues, bool Dvopasovno)
{
    const TSessionTokens tokens{*this, Sender};
    TClientDataSetRecords variables(ksVariableCDS.get());
    TRecordSource *variableSource = ksVariableCDS->Active() ? &variables : nullptr;
    const bool isList = FilterValues.contains(QLatin1Char(';'));

    // One value by the tests in their order; a server variable's value that holds a "§" again with Dvopasovno.
    auto resolve = [&](const QString &written) {
        QString value = written;
        for (int resolutions = 0;; ++resolutions) {
            // The preference's text replaces value and goes through the tests below in the same
            // round, so a preference may itself hold a token.
            if (IsPreferenceToken(value))
                value = GetUserPreference(FieldName);
            QString out;
            if (IsDatePlaceholder(value))
                return DateToYmdText(EvaluateDatePlaceholder(value));
            if (IsFormattedDatePlaceholder(value))
                return FormatDatePlaceholder(value);
            // The user group counts only inside a list: "§CUSRNAME§" alone passes on to the server
            // variables.
            if (tokens.Basic(value, out) || (isList && tokens.User(value, out)) || tokens.Other(value, out) ||
                tokens.Window(value, out))
                return out;
            QString offset;
            if (!LocateVariablePlaceholder(value, offset, variableSource))
                return value;
            const QString found = VarToStr(VariableRecordValue(variableSource, offset, false));
            // Without Dvopasovno a variable's value is final even when it holds another token.
            if (!Dvopasovno || !found.contains(SectionSign))
                return found;
            // Guards against variables that name each other, which would loop for ever. With a
            // limit of 3, the third value that still holds a "§" ends the loop, and the text comes
            // back as first written.
            if (resolutions + 1 >= kMaxVariableResolutions) {
                _ClientLog(VariableChainStopped(written));
                return written;
            }
            value = found;
        }
    };

    if (!isList) {
        const QString result = resolve(FilterValues);
        // Values, when given, receives the outcome in both cases: one entry here, one per item for
        // a list. The return value joins a list again, so "§CUSR§;5" gives "17;5" for user 17.
        if (Values) {
            Values->clear();
            Values->append(result);
        }
        return result;
    }
    QStringList own;
    QStringList &items = Values ? *Values : own;
    SplitText(items, FilterValues, QStringLiteral(";"));
    for (QString &item : items)
        item = resolve(item);
    return items.join(QLatin1Char(';'));
}

Variant TksDM::PretvoriPrekoVsehSpremenljivk(QObject *Sender, const QString &FieldName, const QString &Value,
                                             bool ForFieldValue)
{
    const TSessionTokens tokens{*this, Sender};
    TClientDataSetRecords variables(ksVariableCDS.get());
    TRecordSource *variableSource = ksVariableCDS->Active() ? &variables : nullptr;
    Variant result = Value;
    QString value = Value;
    for (int resolutions = 0;; ++resolutions) {
        // Only result takes the preference; value stays the token, so the tests below do not look
        // at the preference's text, unlike in the text overload.
        if (IsPreferenceToken(value))
            result = GetUserPreference(FieldName);
        QString out;
        if (IsDatePlaceholder(value)) {
            const TDateTime date = EvaluateDatePlaceholder(value);
            // For a field an empty date becomes null and any other stays a date value; otherwise
            // the date is formatted as text.
            if (ForFieldValue)
                return date.IsEmpty() ? Variant::Null() : Variant(date);
            return FormatStoredDateTime(true, false, true, date, false);
        }
        if (IsFormattedDatePlaceholder(value))
            return FormatDatePlaceholder(value);
        // The user group is tried for a single value here, while the window tokens are not, so
        // Sender has no effect on the result.
        if (tokens.Basic(value, out) || tokens.User(value, out) || tokens.Other(value, out))
            return out;
        QString offset;
        if (!LocateVariablePlaceholder(value, offset, variableSource))
            return result;
        const QString found = VarToStr(VariableRecordValue(variableSource, offset, false));
        result = found;
        if (!found.contains(SectionSign))
            return result;
        if (resolutions + 1 >= kMaxVariableResolutions) {
            // The partly resolved result is dropped and Value goes back as it was passed.
            _ClientLog(VariableChainStopped(Value));
            return Value;
        }
        value = found;
    }
}
