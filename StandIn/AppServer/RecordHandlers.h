#pragma once

class THandlerRegistry;

// Request 4: one record of a view for its edit form (Master_ksViewId, the key in MasterViewPosition),
// from the stand-in's own query of the view with the key bound; a lookup field F comes with its
// companions F__A (the linked record's code), F__T0 (its caption) and F__C ("1": the record carries
// them). A record that does not exist fails loudly.
void RegisterRecordHandlers(THandlerRegistry &registry);
