/*
 * Turns an expression into a tree of nodes and computes values from it. Prepare parses the text by
 * recursive descent, and Value walks the tree, getting fields through the resolver the caller
 * passes in. Aggregate calls keep their running totals in their own nodes: Accumulate adds a
 * record, Value reads the totals without changing them, and Reset clears them. Preparing again
 * builds a new tree, so totals gathered before are lost.
 */
#include "Platform/report/QREvaluator.h"

#include <cmath>
#include <vector>

// One node of the parsed tree; kind decides which members count. The operands in args stand in
// reading order, one for Unary, two for Binary and the arguments for Call.
struct TQREvaluator::Node
{
    enum Kind { Const, Field, Unary, Binary, Call } kind = Const;
    QVariant value;       // Const
    QString name;         // Field, operator or function (upper case)
    std::vector<std::unique_ptr<Node>> args;
    // Aggregates
    double sum = 0, extreme = 0;
    // Records gathered since the last reset. Zero also means that extreme holds no value yet.
    long long count = 0;
    bool IsAggregateCall() const
    {
        return kind == Call && (name == QLatin1String("SUM") || name == QLatin1String("COUNT") ||
                                name == QLatin1String("MAX") || name == QLatin1String("MIN") ||
                                name == QLatin1String("AVERAGE"));
    }
};

namespace {

using Node = TQREvaluator::Node;

// Decides whether + adds or joins and how comparisons work. Bool is among the numbers, so TRUE + 1
// gives 2.
bool IsNumber(const QVariant &v)
{
    const auto id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Bool;
}

// Text is read as a number after trimming, with a point as the decimal separator: ' 12.5 ' gives
// 12.5. Null or unreadable text gives 0 and raises nothing.
double ToNumber(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (IsNumber(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0;
}

QString ToText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Fifteen significant digits hide the rounding of binary fractions, so 0.1 + 0.2 comes out as
    // 0.3.
    if (IsNumber(v))
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// A number is true when it is not 0, but text only when it reads "true" in upper or lower case;
// the text '1' is false, and so is null.
bool ToBool(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (IsNumber(v))
        return v.toDouble() != 0;
    return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Reads the text with one method per precedence level, from Or, the loosest, to Factor, the
// tightest. Each level gets its operands from the next tighter one, so 1 + 2 * 3 becomes 1 + (2 *
// 3). The methods share the read position i, and the text is held by reference, so it must outlive
// the parser.
class Parser
{
public:
    explicit Parser(const QString &text) : s(text) {}

    std::unique_ptr<Node> Parse()
    {
        auto n = Or();
        Skip();
        // Anything left after a complete expression is an error: "1 2" fails at the 2.
        if (i < s.size())
            Fail();
        return n;
    }

private:
    const QString &s;
    qsizetype i = 0;

    [[noreturn]] void Fail() const
    {
        throw EQRExpressionError(QStringLiteral("Invalid expression \"%1\" at %2").arg(s).arg(i + 1));
    }
    void Skip()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    // Takes op if it comes next and moves past it. On false only blanks have been skipped, so the
    // caller can try another operator at the same place.
    bool Eat(const QString &op)
    {
        Skip();
        if (s.mid(i, op.size()).compare(op, Qt::CaseInsensitive) != 0)
            return false;
        // A word operator is not the start of a longer name.
        if (op[0].isLetter() && i + op.size() < s.size() && (s[i + op.size()].isLetterOrNumber() || s[i + op.size()] == QLatin1Char('_')))
            return false;
        i += op.size();
        return true;
    }
    static std::unique_ptr<Node> Make(Node::Kind kind, const QString &name)
    {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->name = name;
        return n;
    }
    std::unique_ptr<Node> BinaryOf(const QString &op, std::unique_ptr<Node> l, std::unique_ptr<Node> r)
    {
        auto n = Make(Node::Binary, op);
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return n;
    }
    std::unique_ptr<Node> Or()
    {
        auto l = And();
        while (Eat(QStringLiteral("OR")))
            l = BinaryOf(QStringLiteral("OR"), std::move(l), And());
        return l;
    }
    std::unique_ptr<Node> And()
    {
        auto l = Not();
        while (Eat(QStringLiteral("AND")))
            l = BinaryOf(QStringLiteral("AND"), std::move(l), Not());
        return l;
    }
    // Takes a whole comparison as its operand, so NOT a = b means NOT (a = b). Calling itself
    // allows NOT NOT a.
    std::unique_ptr<Node> Not()
    {
        if (Eat(QStringLiteral("NOT"))) {
            auto n = Make(Node::Unary, QStringLiteral("NOT"));
            n->args.push_back(Not());
            return n;
        }
        return Compare();
    }
    std::unique_ptr<Node> Compare()
    {
        auto l = Sum();
        // The two-character operators must be tried first, or <= would be taken as < with a stray
        // = behind it. Only one comparison is read per level, so a < b < c is rejected.
        for (const char *op : {"<>", "<=", ">=", "=", "<", ">"}) {
            if (Eat(QString::fromLatin1(op)))
                return BinaryOf(QString::fromLatin1(op), std::move(l), Sum());
        }
        return l;
    }
    std::unique_ptr<Node> Sum()
    {
        auto l = Product();
        // Each round makes the tree so far the left operand, so 10 - 4 - 3 is (10 - 4) - 3 = 3 and
        // not 10 - (4 - 3) = 9.
        for (;;) {
            if (Eat(QStringLiteral("+")))
                l = BinaryOf(QStringLiteral("+"), std::move(l), Product());
            else if (Eat(QStringLiteral("-")))
                l = BinaryOf(QStringLiteral("-"), std::move(l), Product());
            else
                return l;
        }
    }
    std::unique_ptr<Node> Product()
    {
        auto l = Factor();
        for (;;) {
            if (Eat(QStringLiteral("*")))
                l = BinaryOf(QStringLiteral("*"), std::move(l), Factor());
            else if (Eat(QStringLiteral("/")))
                l = BinaryOf(QStringLiteral("/"), std::move(l), Factor());
            else
                return l;
        }
    }
    std::unique_ptr<Node> Factor()
    {
        Skip();
        if (i >= s.size())
            Fail();
        // The minus binds to the factor right after it, so both -2 * 3 and 2 * -3 can be read. A
        // leading plus is not accepted.
        if (Eat(QStringLiteral("-"))) {
            auto n = Make(Node::Unary, QStringLiteral("-"));
            n->args.push_back(Factor());
            return n;
        }
        if (Eat(QStringLiteral("("))) {
            // Parentheses start again at the loosest level. They need no node, since the shape of
            // the tree holds the grouping.
            auto n = Or();
            if (!Eat(QStringLiteral(")")))
                Fail();
            return n;
        }
        const QChar c = s[i];
        // Text ends at the kind of quote that opened it, and that quote is doubled to stand
        // inside: 'it''s' gives it's. Text without its closing quote fails.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            ++i;
            for (;;) {
                if (i >= s.size())
                    Fail();
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) { // doubled quote
                        text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            auto n = Make(Node::Const, {});
            n->value = text;
            return n;
        }
        if (c.isDigit() || c == QLatin1Char('.')) {
            const qsizetype start = i;
            while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            bool ok = false;
            const double d = s.mid(start, i - start).toDouble(&ok);
            if (!ok)
                Fail();
            auto n = Make(Node::Const, {});
            n->value = d;
            return n;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            // Points belong to the word, so a qualified DataSet.Field becomes a single name.
            while (i < s.size() && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_') || s[i] == QLatin1Char('.')))
                ++i;
            const QString word = s.mid(start, i - start);
            const QString upper = word.toUpper();
            if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
                auto n = Make(Node::Const, {});
                n->value = upper == QLatin1String("TRUE");
                return n;
            }
            // Only a following parenthesis makes a word a function, so a field may be called Sum
            // or Count.
            if (Eat(QStringLiteral("("))) {
                auto n = Make(Node::Call, upper);
                if (!Eat(QStringLiteral(")"))) {
                    do
                        n->args.push_back(Or());
                    while (Eat(QStringLiteral(",")));
                    if (!Eat(QStringLiteral(")")))
                        Fail();
                }
                static const QStringList known = {QStringLiteral("SUM"), QStringLiteral("COUNT"), QStringLiteral("MAX"),
                                                  QStringLiteral("MIN"), QStringLiteral("AVERAGE"), QStringLiteral("IF"),
                                                  QStringLiteral("STR"), QStringLiteral("UPPER"), QStringLiteral("LOWER"),
                                                  QStringLiteral("INT")};
                if (!known.contains(upper))
                    throw EQRExpressionError(QStringLiteral("Unknown function %1 in \"%2\"").arg(word, s));
                // COUNT accepts any number of arguments, even none, because they are never
                // evaluated.
                const size_t want = upper == QLatin1String("IF") ? 3 : upper == QLatin1String("COUNT") ? n->args.size() : 1;
                if (n->args.size() != want)
                    throw EQRExpressionError(QStringLiteral("Wrong argument count of %1 in \"%2\"").arg(word, s));
                return n;
            }
            return Make(Node::Field, word);
        }
        Fail();
    }
};

// Computes a node's value without changing the tree. Raises EQRExpressionError when there is no
// resolver or it does not know a field's name.
QVariant Eval(const Node &n, const TQREvaluator::TFieldResolver &fields)
{
    switch (n.kind) {
    case Node::Const:
        return n.value;
    case Node::Field: {
        QVariant v;
        if (!fields || !fields(n.name, v))
            throw EQRExpressionError(QStringLiteral("Field %1 not found").arg(n.name));
        return v;
    }
    case Node::Unary: {
        const QVariant a = Eval(*n.args[0], fields);
        if (n.name == QLatin1String("NOT"))
            return !ToBool(a);
        return -ToNumber(a);
    }
    case Node::Binary: {
        const QString &op = n.name;
        // AND and OR leave the right operand unevaluated when the left one decides, so an unknown
        // field there raises nothing.
        if (op == QLatin1String("AND"))
            return ToBool(Eval(*n.args[0], fields)) && ToBool(Eval(*n.args[1], fields));
        if (op == QLatin1String("OR"))
            return ToBool(Eval(*n.args[0], fields)) || ToBool(Eval(*n.args[1], fields));
        const QVariant a = Eval(*n.args[0], fields), b = Eval(*n.args[1], fields);
        // Null goes with the numbers and counts as 0, so null + 5 is 5. One text operand is enough
        // to make both text: '2' + 3 gives 23.
        const bool numeric = (IsNumber(a) || a.isNull()) && (IsNumber(b) || b.isNull());
        if (op == QLatin1String("+"))
            return numeric ? QVariant(ToNumber(a) + ToNumber(b)) : QVariant(ToText(a) + ToText(b));
        if (op == QLatin1String("-"))
            return ToNumber(a) - ToNumber(b);
        if (op == QLatin1String("*"))
            return ToNumber(a) * ToNumber(b);
        if (op == QLatin1String("/")) {
            const double d = ToNumber(b);
            // Dividing by zero gives 0, so a ratio over an empty total still has a value.
            return d == 0 ? 0.0 : ToNumber(a) / d;
        }
        // Numbers compare by size and text by character codes, case included: 9 < 10 holds, but so
        // does '10' < '9'.
        const int c = numeric ? (ToNumber(a) < ToNumber(b) ? -1 : ToNumber(a) > ToNumber(b) ? 1 : 0)
                              : ToText(a).compare(ToText(b));
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    case Node::Call: {
        const QString &f = n.name;
        if (f == QLatin1String("SUM"))
            return n.sum;
        if (f == QLatin1String("COUNT"))
            return double(n.count);
        // Before the first record both give 0, as does AVERAGE, which also avoids dividing by a
        // count of 0.
        if (f == QLatin1String("MAX") || f == QLatin1String("MIN"))
            return n.count ? QVariant(n.extreme) : QVariant(0.0);
        if (f == QLatin1String("AVERAGE"))
            return n.count ? n.sum / double(n.count) : 0.0;
        // Only the chosen branch is evaluated here, but aggregates in both branches gather, since
        // AccumulateNode goes through all arguments of an IF.
        if (f == QLatin1String("IF"))
            return ToBool(Eval(*n.args[0], fields)) ? Eval(*n.args[1], fields) : Eval(*n.args[2], fields);
        const QVariant a = Eval(*n.args[0], fields);
        if (f == QLatin1String("STR"))
            return ToText(a);
        if (f == QLatin1String("UPPER"))
            return ToText(a).toUpper();
        if (f == QLatin1String("LOWER"))
            return ToText(a).toLower();
        // Cuts toward zero: INT(-2.7) is -2, where rounding down would give -3.
        return std::trunc(ToNumber(a)); // INT
    }
    }
    return {};
}

bool HasAggregate(const Node &n)
{
    if (n.IsAggregateCall())
        return true;
    for (const auto &a : n.args)
        if (HasAggregate(*a))
            return true;
    return false;
}

// Walks down from the root to the aggregates and feeds them the current record. For SUM(a * b) the
// product is computed for this record and added to the node's sum.
void AccumulateNode(Node &n, const TQREvaluator::TFieldResolver &fields)
{
    if (n.IsAggregateCall()) {
        if (n.name == QLatin1String("COUNT")) {
            // The argument is not looked at, so records with a null field count too.
            ++n.count;
            return;
        }
        const double v = ToNumber(Eval(*n.args[0], fields));
        n.sum += v;
        // The first value is taken whatever it is, since the initial 0 would beat negative values
        // in MAX and positive ones in MIN. For 5, 8, 3 MAX holds 5, 8, 8 and MIN holds 5, 5, 3.
        if (n.count == 0 || (n.name == QLatin1String("MAX") ? v > n.extreme : v < n.extreme))
            n.extreme = v;
        ++n.count;
        return;
    }
    for (auto &a : n.args)
        AccumulateNode(*a, fields);
}

void ResetNode(Node &n)
{
    n.sum = n.extreme = 0;
    n.count = 0;
    for (auto &a : n.args)
        ResetNode(*a);
}

} // namespace

TQREvaluator::TQREvaluator() = default;
// Defined here, where Node is complete, because the unique_ptr needs the full type to delete it.
TQREvaluator::~TQREvaluator() = default;

void TQREvaluator::Prepare(const QString &expression)
{
    // Dropping the old tree first means that nothing is prepared if the parser throws: Value then
    // gives an invalid variant, and Accumulate and Reset do nothing.
    root.reset();
    if (expression.trimmed().isEmpty()) {
        // A blank expression is no error. It becomes a constant with empty text, and Prepared is
        // true for it.
        root = std::make_unique<Node>();
        root->value = QString();
        return;
    }
    root = Parser(expression).Parse();
}

bool TQREvaluator::IsAggregate() const { return root && HasAggregate(*root); }

QVariant TQREvaluator::Value(const TFieldResolver &fields) const { return root ? Eval(*root, fields) : QVariant(); }

void TQREvaluator::Accumulate(const TFieldResolver &fields)
{
    if (root)
        AccumulateNode(*root, fields);
}

void TQREvaluator::Reset()
{
    if (root)
        ResetNode(*root);
}
