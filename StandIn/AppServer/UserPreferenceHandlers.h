#pragma once

class THandlerRegistry;

// Registers the save of the user's preference rows (156).
void RegisterUserPreferenceHandlers(THandlerRegistry &registry);
