#pragma once

class THandlerRegistry;

// Records as lists and documents of records: 38 answers the selected records (ServerData) as a record list
// with each record's whole packet in CompleteData; 129 makes DetailViewPosition copies of the listed
// records in the view's table (unique columns get "-" and the new key); 13, 14 and 133 move the listed
// records under the parent in IgnoreRequiredFields (the parent column in dv_view_parent_column); 140
// answers a script of the selected rows as a reply message and keeps the request in dv_script_request;
// 119 and 120 register a document version (dv_document_version) and answer its folder stem, version, file
// name and the checked-out and temporary flags of dv_document_switch; 151 keeps the uploads in
// dv_document_upload.
void RegisterRecordListHandlers(THandlerRegistry &registry);
