// The MIME header parser: the converter from "www/mime" (an HTTP/1.0 reply:
// header lines, an empty line, the body) to any output.
//
// The parser reads the header block character by character, picks up
// Content-Type, Content-Encoding, Content-Length, Content-Transfer-Encoding and
// Location, and at the empty line (LF or CR LF) builds the real stream stack for
// the announced type and encoding; from then on everything passes through to
// that stack unchanged. A type no conversion takes falls back to "text/html".
//
// The protocol modules push a server reply into it through the stream stack:
//     HTStream* s = HTStreamStack(HTAtom_for("www/mime"), format_out, 0, sink, anchor);
// then put_block for every block read, end_document and free (or
// handle_interrupt and free when the transfer is interrupted). A reply whose header
// block never ends shows the page "ERROR IN HTTP/1.0 RESPONSE" when the stream
// is freed; one whose header block runs past 1 MB is refused (HT_STOP_REFUSED,
// said to the user). Once nothing more of a reply is wanted (a redirection's
// body, a type nothing converts) the parser asks for no more (HT_STOP_ENOUGH).
#pragma once

#include "access/HTFormat.h"

// The Location of the reply being parsed: a heap string owned by the parser, or
// null. Making a parser for a new reply frees and clears it, so it always
// belongs to the latest reply. Code that keeps it past the next reply (the
// redirection loop) keeps its own copy.
extern char* HTMIME_location;

// Converter (HTConverter signature): a new MIME parser writing into a stack that
// ends in `sink` with the output format pres->rep_out (which the stream stack
// has already set to the wanted output; "www/present" when pres is null).
HTStream* HTMIMEConvert(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* format_in,
                        int compressed);

// A parser for a redirection's reply: it reads the header block (so that
// HTMIME_location holds the reply's Location) and drops the body; no stream is
// built behind it, so nothing is shown, saved or handed to a viewer. The caller
// frees it like any other stream.
HTStream* HTMIMEHeadersOnly(HTParentAnchor* anchor);

// True when `stream` is a MIME parser whose reply announced a Content-Length
// that its body fell short of; *received and *announced (when not null) then
// hold the body bytes that came and those announced.
bool HTMIME_cameShort(const HTStream* stream, long long* received, long long* announced);

// The stream the parser built for the body at the end of the header block, or
// null (no header block yet, none could be built, or `stream` is no MIME parser).
HTStream* HTMIME_target(HTStream* stream);

// The page written when a reply ends before its header block does.
extern const char* const HTMIME_errorPage;
