// The type tables: which converter or viewer takes a MIME type (the conversion
// list of HTFormat.h) and which type a file-name suffix means (the suffix list of
// HTFile.h). Each is filled on first use and rebuilt on request.
//
// Built in so far: the conversions every display needs and the built-in suffix
// table. Viewers from mailcap files and suffixes from mime.types files come with
// the configuration readers.
#pragma once

// Registers the conversions and presentations.
void HTFormatInit();
// Registers the suffixes.
void HTFileInit();
// Frees both tables and fills them again (conversions added later by the
// application, such as those of remote-control clients, are lost).
void HTReinitTypes();
