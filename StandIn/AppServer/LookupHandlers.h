#pragma once

#include <QString>

class THandlerRegistry;

// Registers the lookup questions (23): every Lookup item of the request answered in the one reply.
void RegisterLookupHandlers(THandlerRegistry &registry);
// Answers every Lookup item of the request (the lookup texts a grid request asks along with its rows).
void AnswerLookupItems(class TRequestContext &ctx);

// Whether an SQL text holds, outside its single-quoted literals, a statement separator or a comment: what
// a value that was not written as one literal leaves behind.
bool SqlHasCodeOutsideLiterals(const QString &sql);
