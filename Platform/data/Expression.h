#pragma once

#include "Platform/data/DB.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

// The expression language of filters and maintained aggregates: comparisons (= <> < > <= >=), AND,
// OR, NOT, IS [NOT] NULL, LIKE, IN (...), + - * /, parentheses, numbers, quoted texts, TRUE/FALSE,
// field names bare or in brackets, a few text and date functions, and for aggregates SUM, MIN, MAX,
// COUNT and AVG. Comparisons with a null are unknown, which a filter counts as false.
namespace DataExpr {

struct Value
{
    enum Kind : uint8_t { Null, Bool, Int, Float, Str };
    Kind kind = Null;
    bool isDate = false;
    bool b = false;
    qint64 i = 0;
    double f = 0;
    bool viewed = false; // the text is sv, a view of a stored row, not s
    QString s;
    QStringView sv;

    static Value OfBool(bool v) { Value r; r.kind = Bool; r.b = v; return r; }
    static Value OfInt(qint64 v) { Value r; r.kind = Int; r.i = v; return r; }
    static Value OfFloat(double v, bool date = false) { Value r; r.kind = Float; r.f = v; r.isDate = date; return r; }
    static Value OfStr(QString v) { Value r; r.kind = Str; r.s = std::move(v); return r; }
    // A text read in place: valid only while the row it was read from is.
    static Value OfView(QStringView v) { Value r; r.kind = Str; r.viewed = true; r.sv = v; return r; }
    bool IsNull() const { return kind == Null; }
    double AsDouble() const;
    QStringView Text() const { return viewed ? sv : QStringView(s); }
    // A viewed text becomes the value's own, for a value that outlives its row.
    void Own()
    {
        if (viewed) {
            s = sv.toString();
            sv = QStringView();
            viewed = false;
        }
    }
};

// Reads the fields of one row for the expression.
class RowSource
{
public:
    virtual ~RowSource() = default;
    // Texts may be views of the row (Value::OfView), valid while the row is.
    virtual Value Field(int handle) const = 0;
};

struct Node;

// Two texts as a comparison sees them: equality honours a trailing '*' (a prefix) unless partial compare
// is off; case by the options. Below, equal or above zero.
int CompareTexts(QStringView x, QStringView y, TFilterOptions options, bool equality);
// LIKE's pattern: % any run, _ one character.
bool Like(QStringView s, QStringView pattern, bool caseInsensitive);

// A filter built only of AND, OR, NOT, comparisons (= <> < > <= >= LIKE) of a field, on the left, with
// a constant, and IS [NOT] NULL of a field: the shape a table tests on its stored rows in place. Nodes by
// index, the root first.
struct FlatNode
{
    enum Kind : uint8_t { And, Or, Not, Eq, Ne, Lt, Le, Gt, Ge, Like, IsNull, IsNotNull };
    Kind kind = And;
    int a = -1, b = -1;  // the operands of AND and OR, NOT's in a
    int handle = -1;     // a comparison's field
    Value constant;      // and its constant
};

class Expression
{
public:
    // resolve turns a field name into a handle for RowSource::Field, or -1 when there is no such field
    // (which raises EDatabaseError naming the field). Syntax errors raise EDatabaseError too.
    Expression(const QString &text, const std::function<int(const QString &)> &resolve,
               TFilterOptions options = 0, bool allowAggregates = false);
    ~Expression();
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

    const QString &Text() const { return text; }
    bool HasAggregates() const { return !aggs.empty(); }
    // The fields used, as handles.
    const std::vector<int> &FieldHandles() const { return handles; }

    TFilterOptions Options() const { return options; }
    // The expression as flat nodes when it has their shape; false (out empty) otherwise.
    bool Flatten(std::vector<FlatNode> &out) const;

    Value Eval(const RowSource &row) const;
    // A filter's answer: true only when the expression is true.
    bool Accepts(const RowSource &row) const;
    // Aggregates: forEach calls its argument once per row of the set.
    Value EvalAggregate(const std::function<void(const std::function<void(const RowSource &)> &)> &forEach) const;

private:
    QString text;
    TFilterOptions options;
    std::unique_ptr<Node> root;
    std::vector<Node *> aggs;
    std::vector<int> handles;
    friend struct Parser;
};

} // namespace DataExpr
