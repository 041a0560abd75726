/*
 * Turns a formula text into the string for one record. CalcStringFormula parses the text into
 * elements, keeps the parsed list in the session's cache under the formula text, and hands it to a
 * short-lived evaluator that walks the elements in order and joins what they yield. Variables are
 * resolved through date placeholders, session values, built-in captions and then the variables
 * table; fields come from controls, the data set or the view specification's pick lists; filters
 * come from the caller's list. The cache outlives the evaluator and also holds the server
 * variables already found. Looking up a view specification moves the current row of that table,
 * and the code reading it relies on that row.
 */
#include "Client/session/TksDM.h"

#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/kSessionControls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHash>

#include <cmath>
#include <optional>

// A formula is parsed once into its elements: plain text, and variables, fields and filters, each with an
// optional condition, prefix and suffix that appear only when the element has a value.
struct TFormulaElement
{
    // The opening character picks the kind: § a variable, [ a field, { a filter. What lies outside
    // them is Text.
    enum TKind { Text, Variable, Field, Filter };
    TKind Kind = Text;
    QString Name; // the plain text for Text
    QString Condition;
    QString Prefix;
    QString Suffix;
    bool CaptionWords = false; // FIELD_CAPTION and its siblings in prefix or suffix
};

// Kept by TksDM between evaluations and created at the first formula. A parsed formula cannot go
// stale, since its key is the whole text. Found variables can, so the fields after them record the
// state in which they were found.
struct TFormulaCache
{
    // Formulas come from the metadata, so the set is small; a flood of distinct texts starts it anew.
    static constexpr qsizetype kMaxFormulas = 4096;
    QHash<QString, std::shared_ptr<const std::vector<TFormulaElement>>> Formulas;
    // Server variables by token (none when no row holds it), for the day and the variables table's state.
    QHash<QString, std::optional<QString>> Variables;
    // The date as a whole number of days; -1 stands for not read yet.
    double Day = -1;
    // Reading today's date asks the time zone each time, so the day is read again once a second.
    QElapsedTimer DayRead;
    // State of the variables table at the last lookup. A difference in one of these five fields
    // empties Variables; the -1 in VariableRows makes the first lookup count as a change.
    int VariablesVersion = -1;
    bool VariablesActive = false;
    int VariableRows = -1;
    int VariableChanges = -1;
    QString RowVersion;
};

namespace {

// The same character opens and closes a variable, so variables cannot nest inside one another.
const QChar SectionSign(0x00A7);
// Words in a prefix or suffix that PutCaptionWords swaps for the label texts of the field's view
// specification.
const QString kFieldCaption = QStringLiteral("FIELD_CAPTION");
const QString kFieldDisplayLabel = QStringLiteral("FIELD_DISPLAYLABEL");
const QString kFieldEditDisplayLabel = QStringLiteral("FIELD_EDITDISPLAYLABEL");

// Asked once at parse time, so that evaluating an element without these words needs no search in
// the view specifications.
bool HasCaptionWord(const QString &text)
{
    return text.contains(kFieldCaption) || text.contains(kFieldDisplayLabel) || text.contains(kFieldEditDisplayLabel);
}

// The closing partner of the opening character at open; -1 when there is none. Only brackets nest.
qsizetype ClosingPartner(const QString &text, qsizetype open)
{
    const QChar opening = text.at(open);
    if (opening == SectionSign)
        return text.indexOf(SectionSign, open + 1);
    if (opening == QLatin1Char('{'))
        return text.indexOf(QLatin1Char('}'), open + 1);
    // Depth counts the brackets opened inside. In "[a[b]c]" the inner ] finds depth 1 and lowers
    // it to 0; the last ] finds 0 and is the partner.
    int depth = 0;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('['))
            ++depth;
        else if (text.at(i) == QLatin1Char(']') && depth-- == 0)
            return i;
    }
    return -1;
}

// Position of the next §, [ or { at or after from, -1 when none is left. A stray closing ] or } is
// not looked for and so stays plain text.
qsizetype EarliestOpening(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == SectionSign || c == QLatin1Char('[') || c == QLatin1Char('{'))
            return i;
    }
    return -1;
}

// Consumes its own copy of the body from left to right: condition tag, quoted prefix, name, quoted
// suffix. The body "No. "OrderId" pcs" with its quotes gives the prefix No. with its blank, the
// name OrderId and the suffix pcs with its leading blank.
TFormulaElement ParseElement(QChar opening, QString body)
{
    TFormulaElement element;
    element.Kind = opening == SectionSign          ? TFormulaElement::Variable
                   : opening == QLatin1Char('[') ? TFormulaElement::Field
                                                   : TFormulaElement::Filter;
    TakeLeadingTag(body, true, element.Condition);
    if (body.startsWith(QLatin1Char('"'))) {
        const qsizetype end = body.indexOf(QLatin1Char('"'), 1);
        // A prefix whose quote is not closed takes the whole rest and leaves the name empty.
        element.Prefix = end < 0 ? body.mid(1) : body.mid(1, end - 1);
        body = end < 0 ? QString() : body.mid(end + 1);
    }
    const qsizetype quote = body.indexOf(QLatin1Char('"'));
    if (quote >= 0) {
        // The closing quote is expected to be the last character of the body, so one character is
        // cut from the end.
        element.Suffix = body.mid(quote + 1);
        element.Suffix.chop(1);
        body.truncate(quote);
    }
    element.Name = body;
    element.CaptionWords = HasCaptionWord(element.Prefix) || HasCaptionWord(element.Suffix);
    return element;
}

// Splits the formula in written order and skips a leading =. "=Nr. [OrderNo]" gives the text "Nr.
// " and the field OrderNo.
std::vector<TFormulaElement> ParseFormula(const QString &formula)
{
    std::vector<TFormulaElement> elements;
    const qsizetype start = formula.startsWith(QLatin1Char('=')) ? 1 : 0;
    auto addText = [&elements](QStringView text) {
        // Two elements side by side have an empty text between them, which is not stored.
        if (!text.isEmpty())
            elements.push_back({TFormulaElement::Text, text.toString(), {}, {}, {}, false});
    };
    qsizetype pos = start;
    for (;;) {
        const qsizetype open = EarliestOpening(formula, pos);
        if (open < 0) {
            addText(QStringView(formula).mid(pos));
            break;
        }
        addText(QStringView(formula).mid(pos, open - pos));
        const qsizetype close = ClosingPartner(formula, open);
        if (close < 0) {
            // An element never closed: the rest stays as written.
            addText(QStringView(formula).mid(open));
            break;
        }
        // The body leaves out both delimiters, hence the length close - open - 1: "[Ab]" has open
        // 0 and close 3, which gives two characters.
        elements.push_back(ParseElement(formula.at(open), formula.mid(open + 1, close - open - 1)));
        pos = close + 1;
    }
    return elements;
}

// A field's value: with display, its display text (a memo's whole text) when its stored text is not empty.
QString FieldValueText(const TField *field, bool display)
{
    const QString stored = field->AsString();
    if (!display || stored.isEmpty() || dynamic_cast<const TMemoField *>(field))
        return stored;
    return field->DisplayText();
}

// A null data set or a field it lacks gives an empty text, which makes Evaluate drop the element
// together with its prefix and suffix.
QString NamedFieldValue(TClientDataSet *dataSet, const QString &name, bool display)
{
    const TField *field = dataSet ? dataSet->FindField(name) : nullptr;
    return field ? FieldValueText(field, display) : QString();
}

QObject *FindComponent(const TksComponentList &list, const QString &name)
{
    for (const auto &[componentName, component] : list)
        if (componentName.compare(name, Qt::CaseInsensitive) == 0)
            return component;
    return nullptr;
}

// Evaluation of one formula for one record.
class TFormulaEvaluator
{
public:
    // The captions are kept as references and the lists as pointers, so an evaluator must not
    // outlive the call that supplied them.
    TFormulaEvaluator(TksDM &dm, TFormulaCache &cache, QObject *sender, TClientDataSet *dataSet, bool display, int ksViewId,
                      const QString &viewCaption, const QString &isLeafCaption, const TFilterInfoList *filters,
                      const TksComponentList *compList)
        : dm(dm), cache(cache), sender(sender), dataSet(dataSet), display(display), ksViewId(ksViewId), viewCaption(viewCaption),
          isLeafCaption(isLeafCaption), filters(filters), compList(compList)
    {
    }

    // Takes an element through condition, value and then prefix and suffix. The slash escapes are
    // replaced last, on the joined result, so they also work when they come from a field value or
    // a prefix.
    QString Evaluate(const std::vector<TFormulaElement> &elements)
    {
        QString result;
        for (const TFormulaElement &e : elements) {
            if (e.Kind == TFormulaElement::Text) {
                result += e.Name;
                continue;
            }
            // The condition is tested before the value is worked out, so a failing one also saves
            // the lookups behind the value.
            if (!e.Condition.isEmpty() && !dm.ZapisIzpolnjujePogoje(dataSet, e.Condition, true, nullptr, nullptr, 2))
                continue;
            // A field without a name has no value to wait for, so its prefix and suffix appear
            // whenever its condition holds. This lets a formula show fixed text under a condition:
            // ["paid"] simply gives paid.
            if (e.Kind == TFormulaElement::Field && e.Name.isEmpty()) {
                result += e.Prefix + e.Suffix;
                continue;
            }
            // Trimming makes a value of blanks count as empty. Wanted spacing therefore belongs in
            // the prefix or suffix, which are not trimmed.
            const QString value = ValueOf(e).trimmed();
            if (value.isEmpty())
                continue;
            if (e.Kind == TFormulaElement::Field && e.CaptionWords && ksViewId != -1) {
                // The words are replaced on copies, because the element is shared through the
                // cache and another view may have other captions for the field.
                QString prefix = e.Prefix, suffix = e.Suffix;
                PutCaptionWords(e.Name, prefix, suffix);
                result += prefix + value + suffix;
            } else {
                result += e.Prefix + value + e.Suffix;
            }
        }
        // All three escapes contain a slash, so a result without one skips the replacements.
        if (result.contains(QLatin1Char('/'))) {
            result.replace(QStringLiteral("/NL/"), QStringLiteral("\r\n"));
            result.replace(QStringLiteral("/TAB/"), QStringLiteral("\t"));
            result.replace(QStringLiteral("/SPC/"), QString(8, QLatin1Char(' ')));
        }
        return result;
    }

private:
    // Text does not get here from Evaluate, which appends it itself; the last return only
    // completes the switch.
    QString ValueOf(const TFormulaElement &e)
    {
        switch (e.Kind) {
        case TFormulaElement::Variable: return VariableValue(e.Name);
        case TFormulaElement::Field: return FieldValue(e.Name);
        case TFormulaElement::Filter: return FilterValue(e.Name);
        case TFormulaElement::Text: break;
        }
        return e.Name;
    }

    // Wraps the variables table at first use and keeps the wrapper for the evaluator's life. The
    // result is null when the table was not active at that moment.
    TRecordSource *Variables()
    {
        if (!variables) {
            variables.emplace(dm.ksVariableCDS.get());
            variableSource = dm.ksVariableCDS->Active() ? &*variables : nullptr;
        }
        return variableSource;
    }

    // Resolves a token in rounds until a text without § comes out. The built-in sources are asked
    // before the variables table, so a table row with the same token as one of them is not
    // reached. A table value holding § names the next variable: if §A§ holds "§B§", the next round
    // looks for §B§. A token no source knows gives an empty text.
    QString VariableValue(const QString &name)
    {
        const QString written = SectionSign + name + SectionSign;
        QString token = written;
        // Variables that name one another in a ring would never end, so the rounds are limited;
        // after the last one the chain is logged and the token is returned as written.
        for (int resolutions = 0; resolutions < TksDM::kMaxVariableResolutions; ++resolutions) {
            QString out;
            if (IsDatePlaceholder(token))
                return DateToYmdText(EvaluateDatePlaceholder(token));
            if (IsFormattedDatePlaceholder(token))
                return FormatDatePlaceholder(token);
            if (dm.SessionVariableValue(sender, token, out))
                return out;
            if (token == QStringLiteral("§TREE_CAPTION§"))
                return TreeCaption();
            if (token == QStringLiteral("§VIEW_CAPTION§"))
                return viewCaption;
            if (token == QStringLiteral("§ISLEAF_CAPTION§"))
                return isLeafCaption;
            if (token == QStringLiteral("§PROJECT_NAME§"))
                return TranslateProjectName(dm.ProjectName, dm.Language);
            const std::optional<QString> variable = ServerVariable(token);
            if (!variable)
                return QString();
            QString found = *variable;
            if (!found.contains(SectionSign))
                return found;
            // Every section sign is taken out and one is put at each end, so the whole value
            // becomes the next token: "x§B§" leads to §xB§.
            token = SectionSign + found.remove(SectionSign) + SectionSign;
        }
        dm._ClientLog(QStringLiteral("Variable chain stopped after %1 resolutions at %2")
                              .arg(TksDM::kMaxVariableResolutions)
                              .arg(written));
        return written;
    }

    // A hint is evaluated for every cell the mouse passes, so the values found stay for the day and for
    // as long as the variables table is unchanged.
    std::optional<QString> ServerVariable(const QString &token)
    {
        if (!cache.DayRead.isValid() || cache.DayRead.elapsed() >= 1000) {
            const double day = std::floor(Date().Value());
            if (day != cache.Day)
                cache.Variables.clear();
            cache.Day = day;
            cache.DayRead.start();
        }
        TClientDataSet *table = dm.ksVariableCDS.get();
        const bool active = table->Active();
        const int rows = active ? table->RecordCount() : 0;
        const int changes = active ? table->ChangeCount() : 0;
        // The row count alone would miss an edit in place, so the version, the change count and
        // the row version are compared as well. The size limit shares this clearing, which keeps
        // the map at no more than 4096 entries.
        if (cache.VariablesVersion != dm.VariablesVersion || cache.VariablesActive != active ||
            cache.VariableRows != rows || cache.VariableChanges != changes || cache.RowVersion != dm.MAX_kRowVersionHex ||
            cache.Variables.size() >= TFormulaCache::kMaxFormulas) {
            cache.Variables.clear();
            cache.VariablesVersion = dm.VariablesVersion;
            cache.VariablesActive = active;
            cache.VariableRows = rows;
            cache.VariableChanges = changes;
            cache.RowVersion = dm.MAX_kRowVersionHex;
        }
        auto it = cache.Variables.constFind(token);
        if (it == cache.Variables.cend()) {
            QString offset;
            TRecordSource *source = Variables();
            std::optional<QString> value;
            if (LocateVariablePlaceholder(token, offset, source))
                value = VarToStr(VariableRecordValue(source, offset, false));
            // A token without a row is stored too, as none, so the next evaluation does not search
            // the table for it again.
            it = cache.Variables.insert(token, value);
        }
        return it.value();
    }

    // The data set's own parameter wins over the tree node of the sender's window; with neither,
    // the caption is empty.
    QString TreeCaption()
    {
        if (dataSet && dataSet->Active()) {
            const QString original = VarToStr(dataSet->GetOptionalParam(QStringLiteral("ORIGINALPROGTREECAPTION")));
            if (!original.isEmpty())
                return original;
        }
        const IksScreenWindow *window = dm.GetGlavniFromSender(sender);
        return window ? window->TreeNodeText() : QString();
    }

    // A plain name is read from the data set. A name with __T or __A refers to the base field
    // before the marker and, when controls are supplied, tries in this order: the control of that
    // name, numbered part fields, a field with the full name, the pick list of the view
    // specification, and last the base field itself.
    QString FieldValue(const QString &name)
    {
        qsizetype marker = name.indexOf(QStringLiteral("__T"));
        const qsizetype alias = name.indexOf(QStringLiteral("__A"));
        bool textMarker = marker >= 0;
        // The earlier marker decides: in "Cust__A__T" __A stands at 4 and __T at 7, so the base is
        // Cust and the alias value is asked for.
        if (alias >= 0 && (marker < 0 || alias < marker)) {
            marker = alias;
            textMarker = false;
        }
        if (marker < 0)
            return NamedFieldValue(dataSet, name, display);
        const bool endsInT = name.endsWith(QLatin1Char('T'));
        // Without controls to ask, a marked name ending in T is read from its first numbered
        // field: "Cust__T" reads "Cust__T0".
        if (!compList)
            return NamedFieldValue(dataSet, endsInT ? name + QLatin1Char('0') : name, display);

        const QString base = name.left(marker);
        // A lookup is tried before a combo box, so a control that is both answers as a lookup. A
        // control of another kind falls through to the data set and does not hide the field.
        if (QObject *component = FindComponent(*compList, base)) {
            if (const auto *lookup = dynamic_cast<const IksLookupValues *>(component))
                return textMarker ? lookup->LookupTextValue() : lookup->LookupAliasValue();
            if (const auto *combo = dynamic_cast<const QComboBox *>(component))
                return combo->currentText();
        }
        if (!dataSet)
            return QString();
        if (endsInT && dataSet->FindField(name + QLatin1Char('0'))) {
            // The description spread over numbered fields.
            QStringList parts;
            // Reads from 0 up to the first missing number: with parts 0, 1 and 3 present, part 3
            // is not read. An empty part still brings its separating blank.
            for (int i = 0;; ++i) {
                const TField *part = dataSet->FindField(name + QString::number(i));
                if (!part)
                    break;
                parts.append(FieldValueText(part, display));
            }
            return parts.join(QLatin1Char(' '));
        }
        if (const TField *full = dataSet->FindField(name))
            return FieldValueText(full, display);
        const TField *field = dataSet->FindField(base);
        if (!field)
            return QString();
        const QString stored = field->AsString();
        if (stored.isEmpty())
            return stored;
        if (LocateViewSpec(base, true)) {
            const QString pickValues = ViewSpecText("PickValues");
            const QString pickList = ViewSpecText("PickList");
            if (!pickValues.isEmpty() && !pickList.isEmpty()) {
                // The two lists pair up by position: values "A;B" and texts "Open;Closed" turn a
                // stored "b" into "Closed". A value that is not listed, or has no text at its
                // position, is returned as stored.
                const QStringList values = pickValues.split(QLatin1Char(';'));
                const QStringList texts = pickList.split(QLatin1Char(';'));
                for (qsizetype i = 0; i < values.size(); ++i)
                    if (values[i].compare(stored, Qt::CaseInsensitive) == 0)
                        return i < texts.size() ? texts[i] : stored;
                return stored;
            }
        }
        return FieldValueText(field, display);
    }

    // The name is compared with its case, unlike in the component search. The first matching
    // filter decides, and null entries are passed over.
    QString FilterValue(const QString &name) const
    {
        if (!filters)
            return QString();
        for (const PCustomFilterInfo *filter : *filters)
            if (filter && filter->FieldName == name)
                return display ? filter->DisplayText : filter->FValue;
        return QString();
    }

    // The view specification of the view and field; exact compares the name with its case.
    bool LocateViewSpec(const QString &fieldName, bool exact)
    {
        TClientDataSet *specs = dm.ksViewSpecCDS.get();
        // Without a view, or before the specifications are loaded, no specification can be found
        // and the callers keep what they have.
        if (ksViewId == -1 || !specs->Active() || !specs->FindField(QStringLiteral("FieldName")))
            return false;
        if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(ksViewId), Variant(fieldName)}))
            return false;
        return !exact || specs->FieldByName(QStringLiteral("FieldName"))->AsString() == fieldName;
    }

    // Reads the row on which LocateViewSpec left the table, so it may be called only after that
    // returned true and before the table moves again. A column the table lacks gives an empty
    // text.
    QString ViewSpecText(const char *column) const
    {
        const TField *field = dm.ksViewSpecCDS->FindField(QString::fromLatin1(column));
        return field ? field->AsString() : QString();
    }

    // When the view has no specification for the field, the words stay in the prefix and suffix as
    // written.
    void PutCaptionWords(const QString &fieldName, QString &prefix, QString &suffix)
    {
        if (!LocateViewSpec(fieldName, false))
            return;
        const std::pair<const QString *, const char *> words[] = {{&kFieldEditDisplayLabel, "EditDisplayLabel"},
                                                                  {&kFieldDisplayLabel, "DisplayLabel"},
                                                                  {&kFieldCaption, "Caption"}};
        for (const auto &[word, column] : words) {
            const QString text = ViewSpecText(column);
            prefix.replace(*word, text);
            suffix.replace(*word, text);
        }
    }

    TksDM &dm;
    TFormulaCache &cache;
    QObject *sender;
    TClientDataSet *dataSet;
    bool display;
    int ksViewId;
    const QString &viewCaption;
    const QString &isLeafCaption;
    const TFilterInfoList *filters;
    const TksComponentList *compList;
    // variableSource points into this object, so it must not be emptied or replaced while the
    // evaluator is in use.
    std::optional<TClientDataSetRecords> variables;
    TRecordSource *variableSource = nullptr;
};

} // namespace

// DisplayPurpose picks display texts instead of stored ones for fields and filters. A ksViewId of
// -1 means no view: caption words stay as written and pick lists are not used. Filters and
// CompList may be null.
QString TksDM::CalcStringFormula(QObject *Sender, TClientDataSet *DataSet, const QString &Formula, bool DisplayPurpose,
                                 int ksViewId, const QString &ViewCaption, const QString &IsLeafCaption,
                                 const QList<PCustomFilterInfo *> *Filters, const TksComponentList *CompList)
{
    if (Formula.isEmpty())
        return QString();
    if (!FormulaCache)
        FormulaCache = std::make_shared<TFormulaCache>();
    auto it = FormulaCache->Formulas.constFind(Formula);
    if (it == FormulaCache->Formulas.cend()) {
        if (FormulaCache->Formulas.size() >= TFormulaCache::kMaxFormulas)
            FormulaCache->Formulas.clear();
        it = FormulaCache->Formulas.insert(Formula, std::make_shared<const std::vector<TFormulaElement>>(ParseFormula(Formula)));
    }
    // The parsed list is held here, so an evaluation that parses other formulas cannot free it.
    const std::shared_ptr<const std::vector<TFormulaElement>> elements = it.value();
    TFormulaEvaluator evaluator(*this, *FormulaCache, Sender, DataSet, DisplayPurpose, ksViewId, ViewCaption, IsLeafCaption, Filters,
                                CompList);
    return evaluator.Evaluate(*elements);
}
