#pragma once

class THandlerRegistry;

// Request 154 (a document version's PDF) and 157 (a calendar's special days).
void RegisterViewerHandlers(THandlerRegistry &registry);
