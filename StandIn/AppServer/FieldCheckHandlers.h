#pragma once

class THandlerRegistry;

// Requests 9 and 10 (a field left with a changed value), 42 and 43 (the same for EditServerCheck 4), 117
// and 118 (the field's check button): the record in ClientData checked by the rules of dv_field_check for
// the view's SenderField (every name must be a field of the view): "PARTNER_NAME" writes the partner's name
// of the field's key into the rule's target, "DUE_DATE" the issue date plus ROK_PLACILA_DNI days, "REFUSE"
// answers the rule's message and leaves the record as it came. The record goes back in ClientData.
void RegisterFieldCheckHandlers(THandlerRegistry &registry);
