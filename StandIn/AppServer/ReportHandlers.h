#pragma once

class THandlerRegistry;

// Registers the print request (34), the document version's report (152) and the client's data (167).
void RegisterReportHandlers(THandlerRegistry &registry);
