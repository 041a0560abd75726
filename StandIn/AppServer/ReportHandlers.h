#pragma once

class THandlerRegistry;
class TRequestContext;

// Registers the print request (34), the document version's report (152) and the client's data (167).
void RegisterReportHandlers(THandlerRegistry &registry);
// 154 with ReportPurpose 5: the report's document for one record, to be mailed by the client, in the
// packed Base64 form in MasterViewSelectedRows; the setting "mail_document_refusal" answers its text in
// MasterViewNextCode instead.
bool IsReportMailRequest(TRequestContext &ctx);
void ReportMailDocument(TRequestContext &ctx);
