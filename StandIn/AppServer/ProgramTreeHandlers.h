#pragma once

class THandlerRegistry;

// Registers the program tree, request type 1.
void RegisterProgramTreeHandlers(THandlerRegistry &registry);
