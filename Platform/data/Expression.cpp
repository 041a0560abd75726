/*
 * Turns filter text into a tree of nodes and evaluates that tree against rows, with three-valued
 * logic in which a null stands for unknown. The constructor runs a recursive-descent parser that
 * builds the tree and, along the way, records the field handles and aggregate nodes in the
 * expression itself. Eval and Accepts walk the tree for one row. EvalAggregate first feeds rows
 * into one accumulator per aggregate node, then walks the tree once without a row. Flatten
 * translates simple trees into an index-linked list and refuses the others.
 */
#include "Platform/data/Expression.h"

#include "Platform/data/Collation.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/NumberFormat.h"

#include <cmath>
#include <limits>

namespace DataExpr {

// Null and text both come out as 0, so a caller that must tell them from a real zero has to check
// the kind first, as Compare and Arith do.
double Value::AsDouble() const
{
    switch (kind) {
    case Bool: return b ? 1 : 0;
    case Int: return double(i);
    case Float: return f;
    default: return 0;
    }
}

// Eq to Ge must stay adjacent and in this order, because FlattenNode subtracts Eq from the
// operator to index its table of kinds.
enum class Op {
    Const, Field, And, Or, Not, Eq, Ne, Lt, Le, Gt, Ge, IsNull, IsNotNull, Like, In, Add, Sub, Mul, Div,
    Neg, Func, Agg,
};
enum class Fn { Upper, Lower, Trim, TrimLeft, TrimRight, Substring, Year, Month, Day, Hour, Minute, Second, GetDate, Date, Time };
enum class AggFn { Sum, Min, Max, Count, Avg };

// One tree node, where op decides which other fields count. Binary operators keep left and right
// in kids[0] and kids[1]; In keeps the tested value in kids[0] and the list items after it.
struct Node
{
    Op op = Op::Const;
    Value constant;
    // The number the resolve callback gave for a field; -1 on nodes of other kinds.
    int handle = -1;
    Fn fn = Fn::Upper;
    AggFn agg = AggFn::Sum;
    bool countStar = false;
    // Position of this aggregate in the expression's aggs list, and so in the results vector that
    // EvalAggregate hands to Eval.
    int aggSlot = -1;
    std::vector<std::unique_ptr<Node>> kids;
};

namespace {

// Counts guarded parser calls, not brackets. A parenthesised operand passes through ParseOr,
// ParseNot and ParseUnary and costs three, so an operand inside 65 pairs reaches 198 and passes,
// while 66 pairs would need 201 and fail.
constexpr int MaxDepth = 200;

enum class Tok { End, Ident, Str, Num, LParen, RParen, Comma, Eq, Ne, Lt, Le, Gt, Ge, Plus, Minus, Star, Slash };

// For text literals the quotes are already removed and doubled quotes reduced to one. The
// bracketed flag lets [Or] or [Null] serve as field names, since keyword checks pass over
// bracketed identifiers.
struct Token
{
    Tok kind = Tok::End;
    QString text;
    bool bracketed = false;
};

// Quotes the whole expression in the message. Being noreturn, it lets parse functions end in an
// error branch without a dummy return value.
[[noreturn]] void Fail(const QString &text, const QString &what)
{
    throw EDatabaseError(QStringLiteral("Filter expression '%1': %2").arg(text, what));
}

// Dates are floats with a flag, so they are reported as a number here.
QString KindName(const Value &v)
{
    switch (v.kind) {
    case Value::Str: return QStringLiteral("text");
    case Value::Bool: return QStringLiteral("Boolean");
    default: return QStringLiteral("number");
    }
}

} // namespace

// Holds one token of lookahead in tok: each Parse method expects its first token to be loaded
// already and leaves tok on the first token it did not use. Precedence follows the call chain,
// from OR as the loosest through AND, NOT, comparison, addition and multiplication to unary signs.
struct Parser
{
    Parser(const QString &src, const std::function<int(const QString &)> &resolve, Expression &ex, bool allowAgg)
        : src(src), resolve(resolve), ex(ex), allowAgg(allowAgg) {}
    // The source text and the callback are held by reference, so both must outlive the parser. The
    // constructor of Expression meets this by keeping the parser local.
    const QString &src;
    const std::function<int(const QString &)> &resolve;
    Expression &ex;
    bool allowAgg;
    qsizetype pos = 0;
    Token tok;
    int depth = 0;
    // Set while the argument of an aggregate is parsed, so that SUM(MAX(x)) is rejected.
    bool inAgg = false;

    [[noreturn]] void Error(const QString &what) { Fail(src, what); }

    // Replaces tok with the next token and moves pos behind it. At the end of the text tok stays
    // at its default kind, End, and further calls leave it there.
    void Advance()
    {
        while (pos < src.size() && src[pos].isSpace())
            ++pos;
        tok = Token();
        if (pos >= src.size())
            return;
        const QChar c = src[pos];
        auto single = [&](Tok k) { tok.kind = k; ++pos; };
        if (c == u'\'' || c == u'"') {
            const QChar q = c;
            ++pos;
            QString s;
            for (;;) {
                if (pos >= src.size())
                    Error(QStringLiteral("unterminated text"));
                if (src[pos] == q) {
                    // A doubled quote stands for one quote character, so 'it''s' yields it's. The
                    // other quote character needs no doubling.
                    if (pos + 1 < src.size() && src[pos + 1] == q) { s += q; pos += 2; continue; }
                    ++pos;
                    break;
                }
                s += src[pos++];
            }
            tok.kind = Tok::Str;
            tok.text = s;
        } else if (c == u'[') {
            // The first ] closes the name; there is no escape for a ] inside it.
            const qsizetype end = src.indexOf(u']', pos + 1);
            if (end < 0)
                Error(QStringLiteral("missing ]"));
            tok.kind = Tok::Ident;
            tok.text = src.mid(pos + 1, end - pos - 1);
            tok.bracketed = true;
            pos = end + 1;
        } else if (c.isDigit() || (c == u'.' && pos + 1 < src.size() && src[pos + 1].isDigit())) {
            const qsizetype start = pos;
            // Takes any run of digits and dots, so 1.2.3 becomes a single token here and is turned
            // down later, when ParsePrimary converts it.
            while (pos < src.size() && (src[pos].isDigit() || src[pos] == u'.'))
                ++pos;
            if (pos < src.size() && (src[pos] == u'e' || src[pos] == u'E')) {
                // The exponent is looked at through a separate index and taken only if a digit
                // follows. Thus 2e+5 is one token, while 2em gives the number 2 and then the
                // identifier em.
                qsizetype p = pos + 1;
                if (p < src.size() && (src[p] == u'+' || src[p] == u'-'))
                    ++p;
                if (p < src.size() && src[p].isDigit()) {
                    pos = p;
                    while (pos < src.size() && src[pos].isDigit())
                        ++pos;
                }
            }
            tok.kind = Tok::Num;
            tok.text = src.mid(start, pos - start);
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = pos;
            // Dots belong to the identifier, so a qualified name such as T.Name reaches the
            // resolve callback in one piece.
            while (pos < src.size() && (src[pos].isLetterOrNumber() || src[pos] == u'_' || src[pos] == u'.'))
                ++pos;
            tok.kind = Tok::Ident;
            tok.text = src.mid(start, pos - start);
        } else if (c == u'(') single(Tok::LParen);
        else if (c == u')') single(Tok::RParen);
        else if (c == u',') single(Tok::Comma);
        else if (c == u'+') single(Tok::Plus);
        else if (c == u'-') single(Tok::Minus);
        else if (c == u'*') single(Tok::Star);
        else if (c == u'/') single(Tok::Slash);
        else if (c == u'=') single(Tok::Eq);
        else if (c == u'<') {
            ++pos;
            if (pos < src.size() && src[pos] == u'>') { ++pos; tok.kind = Tok::Ne; }
            else if (pos < src.size() && src[pos] == u'=') { ++pos; tok.kind = Tok::Le; }
            else tok.kind = Tok::Lt;
        } else if (c == u'>') {
            ++pos;
            if (pos < src.size() && src[pos] == u'=') { ++pos; tok.kind = Tok::Ge; }
            else tok.kind = Tok::Gt;
        } else if (c == u'!' && pos + 1 < src.size() && src[pos + 1] == u'=') {
            pos += 2;
            tok.kind = Tok::Ne;
        } else {
            Error(QStringLiteral("unexpected character '%1'").arg(c));
        }
    }

    bool IsWord(const char *w) const
    {
        return tok.kind == Tok::Ident && !tok.bracketed && tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    static std::unique_ptr<Node> Make(Op op)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        return n;
    }
    // Takes ownership of the operands. A null second operand is left out, so a unary node has
    // exactly one kid.
    static std::unique_ptr<Node> Make(Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b = nullptr)
    {
        auto n = Make(op);
        n->kids.push_back(std::move(a));
        if (b)
            n->kids.push_back(std::move(b));
        return n;
    }

    // Bounds recursion so that deeply nested input ends in an error and not in an exhausted stack.
    // Every recursive route through the grammar passes a method that creates one.
    struct DepthGuard
    {
        Parser &p;
        explicit DepthGuard(Parser &p) : p(p) { if (++p.depth > MaxDepth) p.Error(QStringLiteral("nested too deep")); }
        ~DepthGuard() { --p.depth; }
    };

    std::unique_ptr<Node> ParseOr()
    {
        DepthGuard g(*this);
        auto left = ParseAnd();
        while (IsWord("OR")) {
            Advance();
            // Wrapping the tree built so far as the left kid makes the operator left-associative:
            // a OR b OR c becomes (a OR b) OR c.
            left = Make(Op::Or, std::move(left), ParseAnd());
        }
        return left;
    }
    std::unique_ptr<Node> ParseAnd()
    {
        auto left = ParseNot();
        while (IsWord("AND")) {
            Advance();
            left = Make(Op::And, std::move(left), ParseNot());
        }
        return left;
    }
    // NOT binds looser than a comparison, so NOT a = 1 means NOT (a = 1). The method calls itself
    // so that NOT NOT a is accepted.
    std::unique_ptr<Node> ParseNot()
    {
        DepthGuard g(*this);
        if (IsWord("NOT")) {
            Advance();
            return Make(Op::Not, ParseNot());
        }
        return ParseCompare();
    }
    // Takes at most one comparison. In a = b = c the second = is left in tok, and the caller or
    // the constructor then reports it as unexpected.
    std::unique_ptr<Node> ParseCompare()
    {
        auto left = ParseAdd();
        if (IsWord("IS")) {
            Advance();
            bool negate = false;
            if (IsWord("NOT")) { negate = true; Advance(); }
            if (!IsWord("NULL"))
                Error(QStringLiteral("NULL expected after IS"));
            Advance();
            return Make(negate ? Op::IsNotNull : Op::IsNull, std::move(left));
        }
        bool negate = false;
        // A NOT after an operand can only begin NOT LIKE or NOT IN. Both become a Not node around
        // the positive test, so an unknown result remains unknown when negated.
        if (IsWord("NOT")) {
            negate = true;
            Advance();
            if (!IsWord("LIKE") && !IsWord("IN"))
                Error(QStringLiteral("LIKE or IN expected after NOT"));
        }
        if (IsWord("LIKE")) {
            Advance();
            auto n = Make(Op::Like, std::move(left), ParseAdd());
            return negate ? Make(Op::Not, std::move(n)) : std::move(n);
        }
        if (IsWord("IN")) {
            Advance();
            if (tok.kind != Tok::LParen)
                Error(QStringLiteral("( expected after IN"));
            Advance();
            auto n = Make(Op::In, std::move(left));
            for (;;) {
                // At least one item is required: for IN () this call meets the closing bracket and
                // fails with "operand expected". Items are arithmetic expressions, so a comparison
                // used as an item needs its own parentheses.
                n->kids.push_back(ParseAdd());
                if (tok.kind == Tok::Comma) { Advance(); continue; }
                if (tok.kind != Tok::RParen)
                    Error(QStringLiteral(") expected"));
                Advance();
                break;
            }
            return negate ? Make(Op::Not, std::move(n)) : std::move(n);
        }
        Op op;
        switch (tok.kind) {
        case Tok::Eq: op = Op::Eq; break;
        case Tok::Ne: op = Op::Ne; break;
        case Tok::Lt: op = Op::Lt; break;
        case Tok::Le: op = Op::Le; break;
        case Tok::Gt: op = Op::Gt; break;
        case Tok::Ge: op = Op::Ge; break;
        default: return left;
        }
        Advance();
        // "= NULL" and "<> NULL" are the forms older filters use for IS [NOT] NULL.
        if ((op == Op::Eq || op == Op::Ne) && IsWord("NULL")) {
            Advance();
            return Make(op == Op::Eq ? Op::IsNull : Op::IsNotNull, std::move(left));
        }
        return Make(op, std::move(left), ParseAdd());
    }
    std::unique_ptr<Node> ParseAdd()
    {
        auto left = ParseMul();
        while (tok.kind == Tok::Plus || tok.kind == Tok::Minus) {
            const Op op = tok.kind == Tok::Plus ? Op::Add : Op::Sub;
            Advance();
            // The right operand comes from ParseMul, so 1 + 2 * 3 groups as 1 + (2 * 3), and the
            // loop makes 5 - 2 - 1 equal (5 - 2) - 1.
            left = Make(op, std::move(left), ParseMul());
        }
        return left;
    }
    std::unique_ptr<Node> ParseMul()
    {
        auto left = ParseUnary();
        while (tok.kind == Tok::Star || tok.kind == Tok::Slash) {
            const Op op = tok.kind == Tok::Star ? Op::Mul : Op::Div;
            Advance();
            left = Make(op, std::move(left), ParseUnary());
        }
        return left;
    }
    // A sign binds tighter than * and /, so -2 * 3 is (-2) * 3. The minus remains a Neg node and
    // is not folded into the constant, which is why Flatten refuses x = -5.
    std::unique_ptr<Node> ParseUnary()
    {
        DepthGuard g(*this);
        if (tok.kind == Tok::Minus) {
            Advance();
            return Make(Op::Neg, ParseUnary());
        }
        if (tok.kind == Tok::Plus) {
            Advance();
            return ParseUnary();
        }
        return ParsePrimary();
    }
    std::unique_ptr<Node> ParsePrimary()
    {
        switch (tok.kind) {
        case Tok::LParen: {
            Advance();
            auto n = ParseOr();
            if (tok.kind != Tok::RParen)
                Error(QStringLiteral(") expected"));
            Advance();
            return n;
        }
        case Tok::Str: {
            auto n = Make(Op::Const);
            n->constant = Value::OfStr(tok.text);
            Advance();
            return n;
        }
        case Tok::Num: {
            auto n = Make(Op::Const);
            bool ok = false;
            if (!tok.text.contains(u'.') && !tok.text.contains(u'e', Qt::CaseInsensitive)) {
                const qint64 v = tok.text.toLongLong(&ok);
                if (ok)
                    n->constant = Value::OfInt(v);
            }
            // Reached for fractions and exponents, and also for whole numbers beyond the 64-bit
            // range: 9223372036854775808 does not fit and becomes a float.
            if (!ok) {
                const double v = tok.text.toDouble(&ok);
                if (!ok)
                    Error(QStringLiteral("bad number '%1'").arg(tok.text));
                n->constant = Value::OfFloat(v);
            }
            Advance();
            return n;
        }
        case Tok::Ident: break;
        default: Error(tok.kind == Tok::End ? QStringLiteral("unexpected end") : QStringLiteral("operand expected"));
        }
        // A copy is needed because Advance overwrites tok, and the token after the name decides
        // whether it is a call.
        const Token id = tok;
        Advance();
        if (!id.bracketed) {
            if (id.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
                auto n = Make(Op::Const);
                n->constant = Value::OfBool(true);
                return n;
            }
            if (id.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                auto n = Make(Op::Const);
                n->constant = Value::OfBool(false);
                return n;
            }
            // A Const node with a default Value is the null constant.
            if (id.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                return Make(Op::Const);
            if (tok.kind == Tok::LParen)
                return ParseCall(id.text);
        }
        // Whatever is not a literal or a call counts as a field. A negative handle means the
        // callback does not know the name.
        const int h = resolve(id.text);
        if (h < 0)
            Error(QStringLiteral("field '%1' not found").arg(id.text));
        auto n = Make(Op::Field);
        n->handle = h;
        // Added once per mention, so a field used twice is listed twice.
        ex.handles.push_back(h);
        return n;
    }
    // Entered with tok on the opening parenthesis. Aggregates are looked up before plain
    // functions, and names match in any letter case.
    std::unique_ptr<Node> ParseCall(const QString &name)
    {
        static const struct { const char *n; AggFn a; } aggs[] = {
            {"SUM", AggFn::Sum}, {"MIN", AggFn::Min}, {"MAX", AggFn::Max}, {"COUNT", AggFn::Count}, {"AVG", AggFn::Avg},
        };
        // The last column is the exact number of arguments; -1 marks SUBSTRING, which takes two or
        // three.
        static const struct { const char *n; Fn f; int args; } fns[] = {
            {"UPPER", Fn::Upper, 1}, {"LOWER", Fn::Lower, 1}, {"TRIM", Fn::Trim, 1}, {"TRIMLEFT", Fn::TrimLeft, 1},
            {"TRIMRIGHT", Fn::TrimRight, 1}, {"SUBSTRING", Fn::Substring, -1}, {"YEAR", Fn::Year, 1},
            {"MONTH", Fn::Month, 1}, {"DAY", Fn::Day, 1}, {"HOUR", Fn::Hour, 1}, {"MINUTE", Fn::Minute, 1},
            {"SECOND", Fn::Second, 1}, {"GETDATE", Fn::GetDate, 0}, {"DATE", Fn::Date, 1}, {"TIME", Fn::Time, 1},
        };
        Advance(); // (
        for (const auto &a : aggs) {
            if (name.compare(QLatin1String(a.n), Qt::CaseInsensitive) != 0)
                continue;
            // Aggregates need the constructor's permission and cannot be nested.
            if (!allowAgg || inAgg)
                Error(QStringLiteral("aggregate %1 not allowed here").arg(name));
            auto n = Make(Op::Agg);
            n->agg = a.a;
            // Only COUNT accepts a star. Such a node has no kids, so EvalAggregate must test
            // countStar before it touches kids[0].
            if (a.a == AggFn::Count && tok.kind == Tok::Star) {
                n->countStar = true;
                Advance();
            } else {
                inAgg = true;
                n->kids.push_back(ParseOr());
                inAgg = false;
            }
            if (tok.kind != Tok::RParen)
                Error(QStringLiteral(") expected"));
            Advance();
            // The slot is read before the push, so it equals the node's own index. The raw pointer
            // in aggs stays valid because the node lives on the heap and only its owning pointer
            // moves into the tree.
            n->aggSlot = int(ex.aggs.size());
            ex.aggs.push_back(n.get());
            return n;
        }
        for (const auto &f : fns) {
            if (name.compare(QLatin1String(f.n), Qt::CaseInsensitive) != 0)
                continue;
            auto n = Make(Op::Func);
            n->fn = f.f;
            // Skipping the loop on an immediate closing parenthesis is what allows GETDATE().
            if (tok.kind != Tok::RParen) {
                for (;;) {
                    n->kids.push_back(ParseOr());
                    if (tok.kind == Tok::Comma) { Advance(); continue; }
                    break;
                }
            }
            if (tok.kind != Tok::RParen)
                Error(QStringLiteral(") expected"));
            Advance();
            const int count = int(n->kids.size());
            if ((f.args >= 0 && count != f.args) || (f.args < 0 && (count < 2 || count > 3)))
                Error(QStringLiteral("wrong number of arguments of %1").arg(name));
            return n;
        }
        Error(QStringLiteral("unknown function %1").arg(name));
    }
};

namespace {

// What an evaluation carries down the tree. aggResults is null while single rows are evaluated,
// and aggregate nodes then yield null.
struct Ctx
{
    TFilterOptions options;
    const std::vector<Value> *aggResults;
};

// Declared ahead because EvalFunc and Eval call each other.
Value Eval(const Node &n, const RowSource *row, const Ctx &ctx);

// Tries the default format settings first and the invariant ones second, so a text that both can
// read takes the default meaning. ToNumber uses the opposite order.
bool ToDate(QStringView view, double &out)
{
    TDateTime dt;
    const QString s = view.toString();
    if (TryStrToDateTime(s, dt) || TryStrToDateTime(s, dt, TFormatSettings::Invariant())) {
        out = dt;
        return true;
    }
    return false;
}

bool ToNumber(QStringView s, double &out)
{
    const QString trimmed = s.trimmed().toString();
    return TryStrToFloat(trimmed, out, TFormatSettings::Invariant()) || TryStrToFloat(trimmed, out);
}

} // namespace

// With equality set the result is just 0 for a match and 1 for none, not an ordering. The sides
// are not interchangeable then: y is the pattern, so 'abcd' equals 'abc*', but a star at the end
// of x is an ordinary character.
int CompareTexts(QStringView x, QStringView y, TFilterOptions options, bool equality)
{
    const bool ci = options & foCaseInsensitive;
    if (equality) {
        // 'abc*' matches a prefix unless partial compare is off.
        if (!(options & foNoPartialCompare) && y.endsWith(u'*'))
            return Collation::StartsWith(x, y.chopped(1), ci) ? 0 : 1;
        // Case-sensitive equality compares the characters exactly, while the case-insensitive form
        // goes through the collation.
        return ci ? (Collation::Compare(x, y, true) == 0 ? 0 : 1) : (x == y ? 0 : 1);
    }
    return Collation::Compare(x, y, ci);
}

namespace {

// -2 when the values cannot be compared.
int Compare(const Value &a, const Value &b, const Ctx &ctx, bool equality)
{
    if (a.kind == Value::Str && b.kind == Value::Str)
        return CompareTexts(a.Text(), b.Text(), ctx.options, equality);
    double x, y;
    // Converts one side to a number, guided by the kind of the other side: a text is read as a
    // date beside a date, as TRUE or FALSE beside a Boolean, and as a number otherwise.
    auto num = [&](const Value &v, const Value &other, double &out) {
        if (v.kind != Value::Str) {
            out = v.AsDouble();
            return true;
        }
        if (other.isDate)
            return ToDate(v.Text(), out);
        if (other.kind == Value::Bool) {
            if (v.Text().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) { out = 1; return true; }
            if (v.Text().compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) { out = 0; return true; }
            return false;
        }
        return ToNumber(v.Text(), out);
    };
    if (!num(a, b, x) || !num(b, a, y))
        return -2;
    // Integers are compared as they are, because doubles lose precision above 2^53:
    // 9007199254740993 and 9007199254740992 would come out equal.
    if (a.kind == Value::Int && b.kind == Value::Int)
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

// The pattern sign % matches any run, even an empty one, and _ matches one character; neither can
// be escaped. Matching 'abcbd' against 'a%bd' first tries b at index 1, fails on c, moves the mark
// to 2 and then 3, and succeeds with the final bd.
bool Like(QStringView s, QStringView p, bool ci)
{
    // Iterative matching with backtracking on the last %.
    qsizetype si = 0, pi = 0, star = -1, mark = 0;
    const uint16_t *w = ci ? Collation::CaseInsensitiveWeights() : Collation::CaseSensitiveWeights();
    while (si < s.size()) {
        // Characters are equal if their collation weights are. A % in the pattern is excluded so
        // that a % in the text cannot use it up as a literal.
        if (pi < p.size() && (p[pi] == u'_' || (p[pi] != u'%' && w[p[pi].unicode()] == w[s[si].unicode()]))) {
            ++si; ++pi;
        } else if (pi < p.size() && p[pi] == u'%') {
            // Remembers where the % stands and lets it match nothing at first. On a later mismatch
            // it takes one more character. Going back to the latest % is enough, as the part
            // before it has already matched at its earliest place.
            star = pi++;
            mark = si;
        } else if (star >= 0) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so whatever remains of the pattern can match only if it consists of %
    // signs.
    while (pi < p.size() && p[pi] == u'%')
        ++pi;
    return pi == p.size();
}

namespace {

QString AsText(const Value &v)
{
    switch (v.kind) {
    case Value::Str: return v.Text().toString();
    case Value::Bool: return v.b ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Int: return QString::number(v.i);
    case Value::Float: return v.isDate ? DateTimeToStr(TDateTime(v.f)) : FloatToStr(v.f);
    default: return QString();
    }
}

// Null on either side gives null. A plus with text on one side joins both as text, so 'A' + 1 is
// 'A1'; any other operator throws on text, even if the text looks like a number.
Value Arith(Op op, const Value &a, const Value &b)
{
    if (a.IsNull() || b.IsNull())
        return Value();
    if (op == Op::Add && (a.kind == Value::Str || b.kind == Value::Str))
        return Value::OfStr(AsText(a) + AsText(b));
    if (a.kind == Value::Str || b.kind == Value::Str)
        throw EDatabaseError(QStringLiteral("Type mismatch in expression: %1 and %2").arg(KindName(a), KindName(b)));
    // Integers and Booleans, the latter as 0 or 1, are calculated exactly in 64 bits. Division is
    // left out, so 7 / 2 gives 3.5. If the exact result overflows, control falls through to the
    // double calculation below.
    if (op != Op::Div && a.kind != Value::Float && b.kind != Value::Float) {
        const qint64 x = a.kind == Value::Bool ? a.b : a.i, y = b.kind == Value::Bool ? b.b : b.i;
        qint64 r;
        bool overflow = false;
        switch (op) {
        case Op::Add: overflow = __builtin_add_overflow(x, y, &r); break;
        case Op::Sub: overflow = __builtin_sub_overflow(x, y, &r); break;
        default: overflow = __builtin_mul_overflow(x, y, &r); break;
        }
        if (!overflow)
            return Value::OfInt(r);
    }
    const double x = a.AsDouble(), y = b.AsDouble();
    switch (op) {
    // A date plus a number stays a date. In the subtraction below, date minus number is a date,
    // but date minus date is a plain number of days.
    case Op::Add: return Value::OfFloat(x + y, a.isDate || b.isDate);
    case Op::Sub: return Value::OfFloat(x - y, a.isDate && !b.isDate);
    case Op::Mul: return Value::OfFloat(x * y);
    default:
        if (y == 0)
            return Value(); // a sum over nothing divided by a count of nothing stays empty
        return Value::OfFloat(x / y);
    }
}

Value Truth(int v) // 1 true, 0 false, -1 unknown
{
    return v < 0 ? Value() : Value::OfBool(v == 1);
}

// Reads a value as a condition: a number is true unless it is zero, and text counts as false
// because AsDouble gives 0 for it.
int TruthOf(const Value &v)
{
    if (v.IsNull())
        return -1;
    if (v.kind == Value::Bool)
        return v.b ? 1 : 0;
    return v.AsDouble() != 0 ? 1 : 0;
}

// All arguments are evaluated before the function is chosen, and one null among them makes the
// result null. GETDATE takes no arguments and is answered before that check.
Value EvalFunc(const Node &n, const RowSource *row, const Ctx &ctx)
{
    std::vector<Value> args;
    for (const auto &k : n.kids)
        args.push_back(Eval(*k, row, ctx));
    if (n.fn == Fn::GetDate)
        return Value::OfFloat(Now(), true);
    for (const Value &a : args)
        if (a.IsNull())
            return Value();
    switch (n.fn) {
    case Fn::Upper: return Value::OfStr(AsText(args[0]).toUpper());
    case Fn::Lower: return Value::OfStr(AsText(args[0]).toLower());
    case Fn::Trim: return Value::OfStr(AsText(args[0]).trimmed());
    case Fn::TrimLeft: {
        QString s = AsText(args[0]);
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace()) ++i;
        return Value::OfStr(s.mid(i));
    }
    case Fn::TrimRight: {
        QString s = AsText(args[0]);
        qsizetype i = s.size();
        while (i > 0 && s[i - 1].isSpace()) --i;
        return Value::OfStr(s.left(i));
    }
    case Fn::Substring: {
        const QString s = AsText(args[0]);
        const qint64 start = qint64(args[1].AsDouble());
        const qint64 len = args.size() > 2 ? qint64(args[2].AsDouble()) : s.size();
        // Positions start at 1, so SUBSTRING('abcdef', 3, 2) is 'cd'. A start outside the text or
        // a negative length gives an empty text, not null.
        if (start < 1 || len < 0 || start > s.size())
            return Value::OfStr(QString());
        // Limiting the length to the text size first keeps the cast to qsizetype in range.
        return Value::OfStr(s.mid(qsizetype(start - 1), qsizetype(std::min<qint64>(len, s.size()))));
    }
    default: break;
    }
    // The remaining functions work on a date. A text that cannot be read as one gives null and
    // does not throw.
    double d = 0;
    if (args[0].kind == Value::Str) {
        if (!ToDate(args[0].Text(), d))
            return Value();
    } else {
        d = args[0].AsDouble();
    }
    const TDateTime dt(d);
    switch (n.fn) {
    case Fn::Year: return Value::OfInt(YearOf(dt));
    case Fn::Month: return Value::OfInt(MonthOf(dt));
    case Fn::Day: return Value::OfInt(DayOf(dt));
    case Fn::Hour: return Value::OfInt(HourOf(dt));
    case Fn::Minute: return Value::OfInt(MinuteOf(dt));
    case Fn::Second: return Value::OfInt(SecondOf(dt));
    // The flag keeps the result a date for later comparison, arithmetic and text conversion.
    case Fn::Date: return Value::OfFloat(DateOf(dt), true);
    default: return Value::OfFloat(TimeOf(dt), true);
    }
}

Value Eval(const Node &n, const RowSource *row, const Ctx &ctx)
{
    switch (n.op) {
    // A text constant is handed on as a view: the tree outlives every evaluation.
    case Op::Const: return n.constant.kind == Value::Str ? Value::OfView(n.constant.Text()) : n.constant;
    // Without a row, as in the final step of EvalAggregate, a field outside an aggregate is null.
    case Op::Field: return row ? row->Field(n.handle) : Value();
    case Op::Agg: return ctx.aggResults ? (*ctx.aggResults)[size_t(n.aggSlot)] : Value();
    // False wins over unknown: NULL AND FALSE is false, NULL AND TRUE is null. So the right side
    // is skipped only if the left is false, not if it is unknown.
    case Op::And: {
        const int a = TruthOf(Eval(*n.kids[0], row, ctx));
        if (a == 0)
            return Value::OfBool(false);
        const int b = TruthOf(Eval(*n.kids[1], row, ctx));
        if (b == 0)
            return Value::OfBool(false);
        return Truth(a < 0 || b < 0 ? -1 : 1);
    }
    // The mirror image of And: true wins over unknown, and only a true left side skips the right
    // one.
    case Op::Or: {
        const int a = TruthOf(Eval(*n.kids[0], row, ctx));
        if (a == 1)
            return Value::OfBool(true);
        const int b = TruthOf(Eval(*n.kids[1], row, ctx));
        if (b == 1)
            return Value::OfBool(true);
        return Truth(a < 0 || b < 0 ? -1 : 0);
    }
    case Op::Not: {
        const int a = TruthOf(Eval(*n.kids[0], row, ctx));
        return Truth(a < 0 ? -1 : 1 - a);
    }
    case Op::IsNull: return Value::OfBool(Eval(*n.kids[0], row, ctx).IsNull());
    case Op::IsNotNull: return Value::OfBool(!Eval(*n.kids[0], row, ctx).IsNull());
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: {
        const Value a = Eval(*n.kids[0], row, ctx), b = Eval(*n.kids[1], row, ctx);
        if (a.IsNull() || b.IsNull())
            return Value();
        const int c = Compare(a, b, ctx, n.op == Op::Eq || n.op == Op::Ne);
        // Values that cannot be compared are simply unequal, so 5 = 'abc' is false and 5 <> 'abc'
        // is true. An ordering between them has no sensible answer and throws.
        if (c == -2) {
            if (n.op == Op::Eq || n.op == Op::Ne)
                return Value::OfBool(n.op == Op::Ne);
            throw EDatabaseError(QStringLiteral("Type mismatch in expression: %1 and %2").arg(KindName(a), KindName(b)));
        }
        switch (n.op) {
        case Op::Eq: return Value::OfBool(c == 0);
        case Op::Ne: return Value::OfBool(c != 0);
        case Op::Lt: return Value::OfBool(c < 0);
        case Op::Le: return Value::OfBool(c <= 0);
        case Op::Gt: return Value::OfBool(c > 0);
        default: return Value::OfBool(c >= 0);
        }
    }
    case Op::Like: {
        const Value a = Eval(*n.kids[0], row, ctx), b = Eval(*n.kids[1], row, ctx);
        if (a.IsNull() || b.IsNull())
            return Value();
        // Texts are matched where they are; other kinds as their text.
        const QString ta = a.kind == Value::Str ? QString() : AsText(a), tb = b.kind == Value::Str ? QString() : AsText(b);
        return Value::OfBool(Like(a.kind == Value::Str ? a.Text() : QStringView(ta),
                                  b.kind == Value::Str ? b.Text() : QStringView(tb), ctx.options & foCaseInsensitive));
    }
    // A null item leaves the answer open unless another item matches: 1 IN (NULL, 1) is true, but
    // 3 IN (NULL, 1) is null and not false.
    case Op::In: {
        const Value a = Eval(*n.kids[0], row, ctx);
        if (a.IsNull())
            return Value();
        bool unknown = false;
        for (size_t i = 1; i < n.kids.size(); ++i) {
            const Value b = Eval(*n.kids[i], row, ctx);
            if (b.IsNull()) { unknown = true; continue; }
            // Partial compare is turned off for list items, so a star at the end of an item is an
            // ordinary character here, unlike with =.
            Ctx exact = ctx;
            exact.options |= foNoPartialCompare;
            if (Compare(a, b, exact, true) == 0)
                return Value::OfBool(true);
        }
        return unknown ? Value() : Value::OfBool(false);
    }
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div:
        return Arith(n.op, Eval(*n.kids[0], row, ctx), Eval(*n.kids[1], row, ctx));
    case Op::Neg: {
        Value a = Eval(*n.kids[0], row, ctx);
        // The smallest 64-bit integer has no positive counterpart in that type, so it is negated
        // as a double.
        if (a.kind == Value::Int) { if (a.i != std::numeric_limits<qint64>::min()) a.i = -a.i; else a = Value::OfFloat(-double(a.i)); }
        else if (a.kind == Value::Float) a.f = -a.f;
        else if (!a.IsNull()) throw EDatabaseError(QStringLiteral("Type mismatch in expression: - %1").arg(KindName(a)));
        return a;
    }
    case Op::Func: return EvalFunc(n, row, ctx);
    }
    return Value();
}

} // namespace

// The parser fills handles and aggs of this object while it builds the tree. The callback is used
// during construction only, and any syntax error leaves as an exception, so an expression that
// exists has a complete tree.
Expression::Expression(const QString &text, const std::function<int(const QString &)> &resolve,
                       TFilterOptions options, bool allowAggregates)
    : text(text)
    , options(options)
{
    Parser p{text, resolve, *this, allowAggregates};
    // Loads the first token, which the Parse methods expect to find in tok.
    p.Advance();
    if (p.tok.kind == Tok::End)
        p.Error(QStringLiteral("empty expression"));
    root = p.ParseOr();
    // ParseOr stops at the first token it cannot use, so without this check a filter such as a = 1
    // b would be accepted with its tail ignored.
    if (p.tok.kind != Tok::End)
        p.Error(QStringLiteral("unexpected '%1'").arg(p.tok.kind == Tok::Ident || p.tok.kind == Tok::Str || p.tok.kind == Tok::Num ? p.tok.text : QStringLiteral("operator")));
}

// Defined here, where Node is a complete type, as deleting the tree through unique_ptr requires.
Expression::~Expression() = default;

Value Expression::Eval(const RowSource &row) const
{
    const Ctx ctx{options, nullptr};
    Value v = DataExpr::Eval(*root, &row, ctx);
    // A text result may be a view onto the tree or the row, so it is made independent before it
    // leaves.
    v.Own();
    return v;
}

// Unknown counts as rejection: a row whose condition evaluates to null does not pass.
bool Expression::Accepts(const RowSource &row) const
{
    const Ctx ctx{options, nullptr};
    return TruthOf(DataExpr::Eval(*root, &row, ctx)) == 1;
}

namespace {

// Appends the subtree to out and returns its index, or -1 if some part has no flat form. A node
// takes its place before its kids, so the root is at 0: x = 1 AND y = 2 gives And at 0 with a = 1
// and b = 2.
int FlattenNode(const Node &n, std::vector<FlatNode> &out)
{
    const int at = int(out.size());
    out.emplace_back();
    switch (n.op) {
    case Op::And: case Op::Or: {
        // Access goes through the index each time, because the recursive calls below grow the
        // vector and would leave a reference dangling.
        out[size_t(at)].kind = n.op == Op::And ? FlatNode::And : FlatNode::Or;
        const int a = FlattenNode(*n.kids[0], out);
        if (a < 0)
            return -1;
        const int b = FlattenNode(*n.kids[1], out);
        if (b < 0)
            return -1;
        out[size_t(at)].a = a;
        out[size_t(at)].b = b;
        return at;
    }
    case Op::Not: {
        out[size_t(at)].kind = FlatNode::Not;
        const int a = FlattenNode(*n.kids[0], out);
        if (a < 0)
            return -1;
        out[size_t(at)].a = a;
        return at;
    }
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: case Op::Like: {
        const Node &l = *n.kids[0], &r = *n.kids[1];
        // The field must be on the left and a plain constant on the right, so 5 = x or x = 2 + 3
        // makes the whole expression unsuitable.
        if (l.op != Op::Field || r.op != Op::Const)
            return -1;
        static constexpr FlatNode::Kind kinds[] = {FlatNode::Eq, FlatNode::Ne, FlatNode::Lt, FlatNode::Le,
                                                   FlatNode::Gt, FlatNode::Ge};
        // A reference is fine in this branch, since nothing is appended after it is taken.
        FlatNode &f = out[size_t(at)];
        f.kind = n.op == Op::Like ? FlatNode::Like : kinds[int(n.op) - int(Op::Eq)];
        f.handle = l.handle;
        f.constant = r.constant;
        return at;
    }
    case Op::IsNull: case Op::IsNotNull: {
        if (n.kids[0]->op != Op::Field)
            return -1;
        FlatNode &f = out[size_t(at)];
        f.kind = n.op == Op::IsNull ? FlatNode::IsNull : FlatNode::IsNotNull;
        f.handle = n.kids[0]->handle;
        return at;
    }
    default: return -1;
    }
}

} // namespace

// On refusal the half-built list is cleared, so out holds either the complete expression or
// nothing.
bool Expression::Flatten(std::vector<FlatNode> &out) const
{
    out.clear();
    if (!aggs.empty() || FlattenNode(*root, out) < 0) {
        out.clear();
        return false;
    }
    return true;
}

// The caller supplies the loop: forEach must call the function it is given once for each row to be
// included. Eval works on the finished totals afterwards, so SUM(a) / COUNT(*) divides once, after
// the last row.
Value Expression::EvalAggregate(const std::function<void(const std::function<void(const RowSource &)> &)> &forEach) const
{
    // Sums are kept twice, exactly in isum and as a double in sum, so the double is ready if a
    // float turns up or the integer total overflows.
    struct Acc { Value v; qint64 count = 0; double sum = 0; bool floaty = false; qint64 isum = 0; bool overflow = false; };
    std::vector<Acc> acc(aggs.size());
    const Ctx inner{options, nullptr};
    forEach([&](const RowSource &row) {
        for (size_t k = 0; k < aggs.size(); ++k) {
            const Node &n = *aggs[k];
            Acc &a = acc[k];
            if (n.countStar) {
                ++a.count;
                continue;
            }
            const Value v = DataExpr::Eval(*n.kids[0], &row, inner);
            // Nulls are left out of the count as well as the sum: for 2, null and 4, COUNT(x) is 2
            // and AVG(x) is 3, while COUNT(*) is 3.
            if (v.IsNull())
                continue;
            ++a.count;
            switch (n.agg) {
            case AggFn::Sum: case AggFn::Avg:
                if (v.kind == Value::Str)
                    throw EDatabaseError(QStringLiteral("Type mismatch in aggregate '%1'").arg(text));
                if (v.kind == Value::Float)
                    a.floaty = true;
                if (v.kind != Value::Float && !a.overflow) {
                    const qint64 x = v.kind == Value::Bool ? v.b : v.i;
                    // After an overflow isum is no longer meaningful; the flag stops further
                    // additions and makes the result come from sum.
                    if (__builtin_add_overflow(a.isum, x, &a.isum))
                        a.overflow = true;
                }
                a.sum += v.AsDouble();
                break;
            case AggFn::Min: case AggFn::Max: {
                // The first value that is not null starts the comparison. Own is called because a
                // text may be a view onto a row that is gone when the next one arrives.
                if (a.v.IsNull()) { a.v = v; a.v.Own(); break; }
                const Ctx exact{options | foNoPartialCompare, nullptr};
                const int c = Compare(v, a.v, exact, false);
                // A value that cannot be compared with the current best is passed over, and an
                // equal one does not replace it.
                if (c != -2 && ((n.agg == AggFn::Min && c < 0) || (n.agg == AggFn::Max && c > 0))) {
                    a.v = v;
                    a.v.Own();
                }
                break;
            }
            case AggFn::Count: break;
            }
        }
    });
    std::vector<Value> results(aggs.size());
    for (size_t k = 0; k < aggs.size(); ++k) {
        const Node &n = *aggs[k];
        const Acc &a = acc[k];
        switch (n.agg) {
        case AggFn::Count: results[k] = Value::OfInt(a.count); break;
        case AggFn::Sum:
            // With no values to add, SUM is null, whereas COUNT gives 0. A total of integers stays
            // an integer unless it overflowed.
            if (a.count == 0) results[k] = Value();
            else if (!a.floaty && !a.overflow) results[k] = Value::OfInt(a.isum);
            else results[k] = Value::OfFloat(a.sum);
            break;
        case AggFn::Avg: results[k] = a.count ? Value::OfFloat(a.sum / double(a.count)) : Value(); break;
        default: results[k] = a.v; break;
        }
    }
    const Ctx outer{options, &results};
    // No row is passed here: aggregate nodes read their slot in results, and the rest of the tree
    // combines them.
    Value v = DataExpr::Eval(*root, nullptr, outer);
    v.Own();
    return v;
}

} // namespace DataExpr
