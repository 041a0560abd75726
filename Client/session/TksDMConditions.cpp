/*
 * Decides whether a record satisfies a textual condition, and picks or filters texts that carry
 * such conditions, such as edit masks, display formats and blocks of lines. A condition passes
 * through fixed stages: dates, server variables, session tokens, the caller's values, and only
 * then evaluation against the data set. The first two stages are kept in a cache on the data
 * module, which is dropped when the day or the state of the variables table changes. Conditions
 * with a subquery go to the server instead when the caller names the table and field. The
 * formatting methods first choose the line that applies, then, except for labels, resolve
 * variables in it.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

// Condition texts after their date tokens and server variables, with the codes of the variables used.
// Valid for one day and one state of the variables table; texts that name the time are never kept.
struct TPreparedConditions
{
    struct TPrepared
    {
        QString Text;
        // Empty when the variable step was skipped; otherwise quoted to the user if evaluating the
        // condition fails.
        QString UsedVariables;
    };
    double Day = 0;
    // The state of the variables table the texts were prepared with.
    int VariablesVersion = -1;
    // A closed table leaves variables unexpanded, so texts prepared then must not be reused once
    // it is open.
    bool VariablesActive = false;
    // Starts at -1 while a closed table counts as 0 rows, so a new cache does not look current on
    // its first use.
    int VariableRows = -1;
    int VariableChanges = -1;
    QString RowVersion;
    // Keyed by the raw condition, before anything in it is replaced.
    QHash<QString, TPrepared> Texts;
};

namespace {

// Beyond this many kept texts the cache starts again, so that generated conditions cannot fill memory.
constexpr int kMaxPreparedConditions = 4096;

// Matches token beginnings without the closing "§", so longer tokens with the same start count
// too. A new token whose value changes within a day must be added here, or its first value would
// be served from the cache until the next reset.
bool NamesTime(const QString &text)
{
    return text.contains(QStringLiteral("§CTIME")) || text.contains(QStringLiteral("§CDAYTIME")) ||
           text.contains(QStringLiteral("§CDT_")) || text.contains(QStringLiteral("§FMT_"));
}

void ReplaceToken(QString &text, const char16_t *token, const QString &value)
{
    if (text.contains(QStringView(token)))
        text.replace(QString::fromUtf16(token), value);
}

} // namespace

namespace {

// Steps 1 and 2 of the preparation: dates, then server variables (";" in values turned into ",").
TPreparedConditions::TPrepared PrepareDatesAndVariables(TksDM &dm, const QString &text, bool commasForSemicolons)
{
    TPreparedConditions::TPrepared prepared;
    const QString dated = ExpandDatePlaceholders(text, true);
    // 0x00A7 is "§". A text without one after the date step has no variable left to expand, so the
    // table is not walked and UsedVariables stays empty.
    if (!dm.ksVariableCDS->Active() || !dated.contains(QChar(0x00A7))) {
        prepared.Text = dated;
        return prepared;
    }
    TClientDataSetRecords variables(dm.ksVariableCDS.get());
    ExpandVariablesEx(dated, &variables, prepared.UsedVariables, prepared.Text, commasForSemicolons);
    return prepared;
}

// The session's own tokens that every condition may hold.
void ReplaceSessionTokens(const TksDM &dm, QString &text)
{
    if (!text.contains(QChar(0x00A7)))
        return;
    // These values belong to the session and are not part of the cache's validity check, so they
    // must be filled in on a copy, after the cache lookup.
    ReplaceToken(text, u"§CUSR§", QString::number(dm.kusUserId));
    ReplaceToken(text, u"§CEMPL§", dm.keEmployeeId);
    ReplaceToken(text, u"§CMUSR§", QString::number(dm.Master_kusUserId));
    ReplaceToken(text, u"§CLIENT_MODE§", QString::number(dm.ClientMode));
    ReplaceToken(text, u"§PROJECT_NAME§", dm.ProjectName);
}

} // namespace

// An empty condition holds for every record. Evaluation errors leave as exceptions, so false means
// the condition was evaluated and not met, except on the server path, where a failed request also
// gives false.
bool TksDM::ZapisIzpolnjujePogoje(TClientDataSet *DataSet, const QString &Pogoji, bool OkCePoljeNeObstaja,
                                  const QList<PCustomFilterInfo *> *Filters, const QStringList *nnParams,
                                  int ReportPurpose, const QString &context_TableName, int context_TableNameId,
                                  const QString &context_FieldName, int ksViewId, int Master_ksEditTabId)
{
    if (Pogoji.isEmpty())
        return true;
    // Tested on the raw text, so a subquery that arrives through a variable's value does not take
    // this path. The match is case sensitive, and the filters, parameters and purpose play no part
    // in the server's answer.
    if (!context_TableName.isEmpty() && !context_FieldName.isEmpty() && Pogoji.contains(QStringLiteral("(SELECT")))
        return ZapisIzpolnjujePogoje_OnServer(DataSet, Pogoji, context_TableName, context_TableNameId, context_FieldName,
                                              QString());

    // Steps 1 and 2, kept per text for the day and the variables' state.
    TPreparedConditions::TPrepared prepared;
    if (NamesTime(Pogoji)) {
        prepared = PrepareDatesAndVariables(*this, Pogoji, true);
    } else {
        if (!PreparedConditions)
            PreparedConditions = std::make_shared<TPreparedConditions>();
        TPreparedConditions &cache = *PreparedConditions;
        const double day = std::floor(Date().Value());
        const bool active = ksVariableCDS->Active();
        const int rows = active ? ksVariableCDS->RecordCount() : 0;
        const int changes = active ? ksVariableCDS->ChangeCount() : 0;
        // A difference in one of these values drops all kept texts, since it is not known which of
        // them depend on it. The size test comes before the lookup: with 4096 texts kept, the next
        // call empties the cache even if its own text is among them.
        if (cache.Day != day || cache.VariablesVersion != VariablesVersion || cache.VariablesActive != active ||
            cache.VariableRows != rows || cache.VariableChanges != changes || cache.RowVersion != MAX_kRowVersionHex ||
            cache.Texts.size() >= kMaxPreparedConditions) {
            cache.Texts.clear();
            cache.Day = day;
            cache.VariablesVersion = VariablesVersion;
            cache.VariablesActive = active;
            cache.VariableRows = rows;
            cache.VariableChanges = changes;
            cache.RowVersion = MAX_kRowVersionHex;
        }
        auto it = cache.Texts.constFind(Pogoji);
        if (it == cache.Texts.constEnd())
            it = cache.Texts.insert(Pogoji, PrepareDatesAndVariables(*this, Pogoji, true));
        // Copied, so the replacements below change only this call's text and not the kept one.
        prepared = *it;
    }

    // Step 3: the session's values and the caller's, in this order.
    QString text = prepared.Text;
    // Runs over the expanded text, so a server variable's value may itself contain session tokens.
    ReplaceSessionTokens(*this, text);
    if (text.contains(QChar(0x00A7)) || text.contains(QLatin1Char('@'))) {
        ReplaceToken(text, u"@QUELLITH_VERSION@", Quellith_Version);
        ReplaceToken(text, u"@MSTARVISK_VERSION@", dvDbSync_Version);
        ReplaceToken(text, u"@dvDISPATCHER_VERSION@", dvDispatcher_Version);
        ReplaceToken(text, u"@MSOUTLOOK_VERSION@", Outlook_Version);
        ReplaceToken(text, u"@MSWORD_VERSION@", Word_Version);
        ReplaceToken(text, u"@MSEXCEL_VERSION@", Excel_Version);
        ReplaceToken(text, u"@WEBAPP_CONNECTION@", CallNewSrv ? QStringLiteral("1") : QStringLiteral("0"));
        ReplaceToken(text, u"§REPORTPURPOSE§", QString::number(ReportPurpose));
        // -1 means no master tab was given; the token then stays in the text as written.
        if (Master_ksEditTabId != -1)
            ReplaceToken(text, u"§MASTER_KSEDITTABID§", QString::number(Master_ksEditTabId));
        if (DataSet && text.contains(QStringLiteral("§ISONHISTORYTABLE§")))
            ReplaceToken(text, u"§ISONHISTORYTABLE§",
                         VarToStr(DataSet->GetOptionalParam(QStringLiteral("DesignerData")))
                                         .contains(QStringLiteral("##IsOnHistoryTable=1"))
                                 ? QStringLiteral("1")
                                 : QStringLiteral("0"));
        // The lookup runs only when the token is present. If the view or its field is not found,
        // the token is left in place.
        if (text.contains(QStringLiteral("§HISTORYTABLEEXISTS§")) && LocateView(ksViewId, false))
            if (const TField *exists = ksViewCDS->FindField(QStringLiteral("HistoryTableExists")))
                ReplaceToken(text, u"§HISTORYTABLEEXISTS§", exists->AsString());
    }
    // Step 4: the caller's parameters.
    if (nnParams)
        for (const QString &line : *nnParams) {
            // Split at the first "=", so "P=a=b" replaces P with "a=b", while a line holding just
            // "P" removes P from the text. Names are matched as plain substrings in list order, so
            // a longer name must come before a shorter one it contains: P10 before P1.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? line : line.left(eq);
            if (!name.isEmpty())
                text.replace(name, eq < 0 ? QString() : line.mid(eq + 1));
        }

    try {
        // The leading "::" selects the free function that evaluates the finished text; without it
        // the call would mean this method.
        return ::ZapisIzpolnjujePogoje(DataSet, text, OkCePoljeNeObstaja, Filters, &StructureVersions.Lines());
    } catch (Exception &e) {
        if (prepared.UsedVariables.isEmpty())
            throw;
        // The message is extended on the caught object and the bare throw passes that same object
        // on, so callers keep its type and see the list of variables that may be set wrongly.
        e.SetMessage(e.Message() + QStringLiteral("\r\n") +
                     DoLocalize(647, QStringLiteral("Morda niso pravilno nastavljene naslednje sistemske spremenljivke:")) +
                     QLatin1Char(' ') + prepared.UsedVariables + QLatin1Char('.'));
        throw;
    }
}

// Asks the server about the condition stored for the given table and field, sending the data set's
// contents along if it is open. A request that fails counts as not satisfied.
bool TksDM::ZapisIzpolnjujePogoje_OnServer(TClientDataSet *DataSet, const QString &Pogoji,
                                           const QString &context_TableName, int context_TableNameId,
                                           const QString &context_FieldName, const QString &Context_Data)
{
    (void)Pogoji; // the server keeps the condition of the table's field; its text never travels
    TXMLDocument doc;
    IXMLRequest request = GetNullRequest(doc);
    const IXMLBody body = request.Body();
    body.Set_ksProgramModuleId(1);
    body.Set_kuaRequestTypeId(169);
    body.Set_MasterViewSelectedRows(context_TableName);
    body.Set_MasterViewPosition(context_TableNameId);
    body.Set_DetailViewSelectedRows(context_FieldName);
    body.Set_SubDetailViewSelectedRows(Context_Data);
    if (DataSet && DataSet->Active())
        body.Set_ClientData(QString::fromLatin1(Base64Encode(DataSet->Data())));
    if (!DoServerRequest(request, QString(), this, nullptr))
        return false;
    // The body is fetched again because the request now carries the reply. Only the exact text "1"
    // means yes, and it has to be compared before the field is cleared.
    const IXMLBody reply = request.Body();
    const bool satisfied = reply.ClientData() == QLatin1String("1");
    reply.Set_ClientData(QString());
    return satisfied;
}

// Returns the chosen text and reports through IzpolnjujePogoje whether a condition was met; for an
// empty input the flag is false.
QString TksDM::DobiZapisKiIzpolnjujePogoje(TClientDataSet *DataSet, const QString &Pogoji, bool OkCePoljeNeObstaja,
                                           bool &IzpolnjujePogoje)
{
    IzpolnjujePogoje = false;
    if (Pogoji.isEmpty())
        return Pogoji;
    // Semicolons in variable values are kept here, unlike in the condition check. The cache holds
    // texts with commas in their place, so it cannot serve this call.
    QString text = PrepareDatesAndVariables(*this, Pogoji, false).Text;
    ReplaceSessionTokens(*this, text);
    QString value;
    std::unique_ptr<TClientDataSetRecords> records;
    if (DataSet)
        records = std::make_unique<TClientDataSetRecords>(DataSet);
    PickConditionalLine(records.get(), text, OkCePoljeNeObstaja, value, &StructureVersions.Lines(), IzpolnjujePogoje);
    return value;
}

// Filters lines of the form "!condition!text". A failed condition drops its own line and the plain
// lines after it, until a line starting with "!" ends the skipping. With A true and B false, the
// lines "!A!one", "two", "!B!three", "four", "!!five" become "one", "two", "five", because an
// empty condition always holds.
void TksDM::UpostevajPogojeVBesedilu(QString &Content, TClientDataSet *DataSet)
{
    // Without "!" the content is returned untouched, so its line breaks are not unified and it is
    // not trimmed.
    if (!Content.contains(QLatin1Char('!')))
        return;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList kept;
    bool skipping = false;
    for (QString line : Content.split(breaks)) {
        bool deleted = false;
        // Each condition at the start of the line must hold; a line without its second "!" stays as it is.
        while (line.startsWith(QLatin1Char('!'))) {
            const qsizetype second = line.indexOf(QLatin1Char('!'), 1);
            if (second < 0) {
                skipping = false;
                break;
            }
            // The condition ends at the next "!", so it cannot contain that character itself.
            const QString condition = line.mid(1, second - 1);
            if (!ZapisIzpolnjujePogoje(DataSet, condition, true, nullptr, nullptr, 2)) {
                skipping = true;
                deleted = true;
                break;
            }
            skipping = false;
            // Removing the prefix may expose another one: "!A!!B!text" becomes "!B!text", and the
            // loop then tests B, so both must hold.
            line.remove(QLatin1Char('!') + condition + QLatin1Char('!'));
        }
        if (!deleted && !skipping)
            kept << line;
    }
    Content = TrimText(kept.join(QStringLiteral("\r\n")));
}

namespace {

QString ConditionalValue(TksDM &dm, const QString &text, TClientDataSet *dataSet)
{
    if (!text.startsWith(QLatin1Char('!')))
        return text;
    // A conditional text cannot be decided without a record, so the result is empty rather than
    // the raw text with its conditions.
    if (!dataSet)
        return QString();
    bool found = false;
    return dm.DobiZapisKiIzpolnjujePogoje(dataSet, text, false, found);
}

// An edit mask through the conditional step. A mask whose "!" only means "keep leading blanks"
// ("!99.99.9999;1;_": no second "!" on its first line) is no conditional text and stays as it is.
QString ConditionalMask(TksDM &dm, const QString &mask, TClientDataSet *dataSet)
{
    if (mask.startsWith(QLatin1Char('!')) && mask.section(QLatin1Char('\n'), 0, 0).indexOf(QLatin1Char('!'), 1) < 0)
        return mask;
    return ConditionalValue(dm, mask, dataSet);
}

QString VariableValue(TksDM &dm, const QString &text)
{
    if (!dm.ksVariableCDS->Active())
        return text;
    TClientDataSetRecords variables(dm.ksVariableCDS.get());
    return ResolveVariableText(text, &variables);
}

} // namespace

QString TksDM::TvoriEditMask(const QString &EditMask, TClientDataSet *DataSet)
{
    // The order matters: the condition picks the mask first, and only the picked one is resolved
    // as a variable and normalized.
    return NormalizeEditMask(VariableValue(*this, ConditionalMask(*this, EditMask, DataSet)));
}

QString TksDM::TvoriDisplayFormat(const QString &DisplayFormat, TClientDataSet *DataSet)
{
    return VariableValue(*this, ConditionalValue(*this, DisplayFormat, DataSet));
}

int TksDM::TvoriMaxLength(const QString &EditMask, TClientDataSet *DataSet)
{
    // Follows the same path as the edit mask, but the length is taken from the text before
    // normalization.
    return LengthFromEditMask(VariableValue(*this, ConditionalMask(*this, EditMask, DataSet)));
}

QString TksDM::TvoriEditDisplayLabel(const QString &EditDisplayLabel, TClientDataSet *DataSet)
{
    // Without a data set the label comes back as written, even one starting with "!", where the
    // other formatting methods would yield an empty conditional result.
    return DataSet ? ConditionalValue(*this, EditDisplayLabel, DataSet) : EditDisplayLabel;
}
