#pragma once

#include "Platform/rtl/Exception.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// An expression of the report's controls: fields (qualified "DataSet.Field" or plain), numbers,
// 'texts', TRUE/FALSE, + - * / (and + joining texts), comparisons, AND/OR/NOT, and the functions SUM,
// COUNT, MAX, MIN, AVERAGE (which add up over the prints of their master band), IF, STR, UPPER, LOWER,
// INT.
class EQRExpressionError : public Exception
{
public:
    using Exception::Exception;
};

class TQREvaluator
{
public:
    // Gives a field's value; false when no data set has the name.
    using TFieldResolver = std::function<bool(const QString &name, QVariant &value)>;

    TQREvaluator();
    ~TQREvaluator();
    TQREvaluator(const TQREvaluator &) = delete;
    TQREvaluator &operator=(const TQREvaluator &) = delete;

    // Parses the expression; raises EQRExpressionError for one that cannot be read.
    void Prepare(const QString &expression);
    bool Prepared() const { return root != nullptr; }
    bool IsAggregate() const;
    // The value now: aggregates give what they gathered.
    QVariant Value(const TFieldResolver &fields) const;
    // Adds the current record to every aggregate.
    void Accumulate(const TFieldResolver &fields);
    void Reset();

    struct Node;

private:
    std::unique_ptr<Node> root;
};
