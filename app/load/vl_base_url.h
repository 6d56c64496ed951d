// The base URL of the document being shown: anchors, forms and inline images
// resolve their URLs against it.
#pragma once

// The base URL of the document shown (anchors are resolved against it) and the
// BASE href the link callback records while a document is being shown.
extern char* vl_current_base_url;
extern char* vl_document_base_href;
