// The file writer: the converter of every presentation (a type that an external
// viewer shows, or that is handed to the user as a file) and of every load the
// application wants stored in a file rather than shown; and the routines that
// decompress a finished file or text buffer in place.
//
// For now the writer stores the data and leaves the file where the application
// asked for it; running viewers, the binary-save hand-over and decompression
// come with the type configuration files.
#pragma once

#include "HTFormat.h"
#include "HText.h"

// Settings the application makes around one load (it sets them, the library reads
// them; they live here so that the library needs nothing from the application).
extern int vl_save_to_file;          // store the document in vl_save_to_file_name
extern char* vl_save_to_file_name;   // the application's string; never freed here
extern int vl_binary_transfer;       // the window's binary-transfer mode

// Converter (HTConverter signature). In save-to-file mode `pres` may be null and
// is not read. Never returns null.
HTStream* HTSaveAndExecute(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink,
                           HTAtom* format_in, int compressed);

// Decompresses the file `file_name` in place (kind 1 compress, 2 gzip; any other
// kind does nothing).
void HTCompressedFileToFile(const char* file_name, int compressed);

// Decompresses the contents of a finished text buffer in place; with a non-zero
// `plain` the buffer afterwards begins with "<PLAINTEXT>\n".
void HTCompressedHText(HText* text, int compressed, int plain);
