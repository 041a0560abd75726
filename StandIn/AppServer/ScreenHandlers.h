#pragma once

class THandlerRegistry;

// Registers the server file of a tree node (137) and the path of a tree node (158).
void RegisterScreenHandlers(THandlerRegistry &registry);
