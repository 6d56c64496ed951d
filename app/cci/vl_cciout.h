// The "CCIout" stream: while a CCI client has asked for the documents of a MIME
// type, CCIPresent is the conversion from that type to "www/present", so such a
// document is not shown but collected in a private temporary file and, when it
// is complete, sent to every client registered for the type (vl_cci.h).
#pragma once

#include "access/HTAtom.h"
#include "access/HTFormat.h"

#include <cstdio>

struct vl_cci_stream : HTStream {
    HTAtom* input_format;  // the registered type (the presentation record's input)
    char* file_name;       // the temporary file (heap)
    FILE* file;            // open for writing; null once closed
    bool write_failed;     // a write to the file came up short
};

extern const HTStreamClass vl_cciout_class;

// The converter: a new "CCIout" stream over a new temporary file (mode 0600, in
// the temporary directory), or `sink` when no file can be made. The anchor, the
// sink and the compression kind are not used otherwise.
HTStream* CCIPresent(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* format_in,
                     int compressed);

// The stream's operations, in slot order. free releases the record (and removes
// a file that was never sent); end_document sends the file when every write
// went through (else it reports the failure and sends nothing) and removes it;
// handle_interrupt closes and removes the file and sends nothing, leaving the
// record to free, which the loader calls after it as after end_document.
void CCI_free(HTStream* me);
void vl_cciout_end_document(HTStream* me);
void vl_cciout_put_character(HTStream* me, char c);
void vl_cciout_put_string(HTStream* me, const char* s);
void vl_cciout_put_block(HTStream* me, const char* bytes, int length);
void vl_cciout_handle_interrupt(HTStream* me);
