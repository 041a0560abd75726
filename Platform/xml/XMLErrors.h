#pragma once

#include "Platform/rtl/Exception.h"

// Misuse of a document or node (wrong root, a node of another document).
class EXMLDocError : public Exception
{
public:
    using Exception::Exception;
};

// A text that is not well-formed XML, or that the safe parser refuses (a DTD, too deep, too large).
class EDOMParseError : public EXMLDocError
{
public:
    EDOMParseError(const QString &reason, int line = 0, int column = 0);
    const QString &Reason() const { return reason; }
    int Line() const { return line; }
    int Column() const { return column; }

private:
    QString reason;
    int line;
    int column;
};

// An index outside a list's items.
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// "List index out of bounds (7)"
[[noreturn]] void RaiseListIndexError(int index);
