// The file writer: the converter of every presentation (a type that an external
// viewer shows, or that is handed to the user as a file) and of every load the
// application wants stored in a file rather than shown; and the routines that
// decompress a finished file or text buffer in place.
//
// The writer (class "FileWriter") copies the data into a private temporary file
// (mode 0600) named with a suffix that fits the type. When it is released it
// decompresses the file when needed and then either leaves it where the
// application asked for it, hands it to the application's binary-save dialog,
// or starts the presentation's viewer on it in the background; the viewer's
// command line removes the file when the viewer ends. The current text buffer
// then holds "<varlin-access-override>\n", which tells the application to keep
// the page it shows.
//
// A viewer command is expanded here, never by printf: each "%s" becomes the file
// name quoted for the shell (also where the command itself put %s inside quotes),
// "%%" becomes "%", and any other "%" sequence ("%t", "%{charset}") is left out.
// A command without "%s" reads the file on its standard input. A "#" comment and
// any "&" or ";" at the end of a command are left out (the viewer runs in the
// background anyway). A viewer that cannot start (no command, no such program, a
// line the shell cannot run) is reported on the status line and its file removed.
//
// Markers a presentation's command may carry instead of a viewer:
//   "varlin-internal-dump"       hand the finished file to the binary-save dialog
//   "varlin-internal-reference"  put a reference line naming the file into the
//                                text buffer instead of the override marker
#pragma once

#include "access/HTFormat.h"
#include "access/HText.h"

// Settings the application makes around one load (it sets them, the library reads
// them; they live here so that the library needs nothing from the application).
extern int vl_save_to_file;         // store the document in vl_save_to_file_name
extern char* vl_save_to_file_name;  // the application's string; never freed here
extern int vl_binary_transfer;      // the window's binary-transfer mode

// The decompression commands (the application copies them from its resources at
// start-up; the strings stay the application's). The shell-quoted name of the
// compressed file is appended; the command must leave the data under that name
// without its ".Z" or ".gz", as uncompress and gunzip do.
extern const char* uncompressCommand;  // "uncompress"
extern const char* gunzipCommand;      // "gunzip -f -n"

// Converter (HTConverter signature). In save-to-file mode `pres` may be null and
// is not read. Never returns null.
//
// In save-to-file mode the data is written to a private file beside the requested
// name and renamed into place when complete, so that a failed or interrupted
// transfer leaves any file of that name as it was and no partial file behind.
HTStream* HTSaveAndExecute(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* format_in,
                           int compressed);

// True when `stream` is a writer made by HTSaveAndExecute (the data goes to a
// file, not to a text buffer).
bool HTFWriter_isWriter(const HTStream* stream);

// The end command the writer runs for a presentation `command` on `file_name`
// (a new heap string): "(viewer ; /bin/rm -f file) &" for a command with "%s"
// (or a marker), "((cat file | command); /bin/rm -f file) &" otherwise, or the
// reference line "<varlin-internal-reference \"file\">\n".
char* HTFWriter_endCommand(const char* command, const char* file_name);
// A viewer command with "%s" replaced by the shell-quoted file name, as above.
char* HTFWriter_expandCommand(const char* command, const char* file_name);

// Decompresses the file `file_name` in place (kind 1 compress, 2 gzip; any other
// kind does nothing). On failure the information dialog says so and the data is
// left under `file_name` as it was.
void HTCompressedFileToFile(const char* file_name, int compressed);

// Decompresses the contents of a finished text buffer in place; with a non-zero
// `plain` the buffer afterwards begins with "<PLAINTEXT>\n". The buffer is not
// finished again: its length counts the data only.
void HTCompressedHText(HText* text, int compressed, int plain);
