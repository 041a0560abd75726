#pragma once

class THandlerRegistry;
class TRequestContext;

// The offline documents dialogue (request 138, message type 32) over dv_offline_document.
void RegisterDocumentHandlers(THandlerRegistry &registry);
// The next document of a batch print (the text of request 167 names the documents still to print): a
// type-47 message with its package from dv_print_document. False when the text names none.
bool AnswerBatchPrint(TRequestContext &ctx);
