// The type tables: which converter or viewer takes a MIME type (the conversion
// list of HTFormat.h) and which type a file-name suffix means (the suffix list of
// HTFile.h). Each is filled on first use and rebuilt on request, from built-in
// tables and from two file formats in common use, each read from a global file
// and from a personal one:
//
//   mailcap (viewers):  type;command[;flag[=value]]...
//       "#" in the first column makes a comment line (also inside a continued
//       entry); a "\" at the end of a line joins the next line directly; inside
//       the command and flags "\" makes the next character literal, and "\%"
//       gives "%%" (a literal percent sign when the command is expanded). The
//       type and the command are taken as written. Only the flag
//       "needsterminal" is recognised, and it changes nothing.
//   mime.types (suffixes):  type word word ...
//       words separated by blanks or tabs; each word is a suffix without its dot.
//       Lines whose first word begins with "#", empty lines and lines without a
//       suffix are skipped.
//
// Lines of any length are read whole, a final line without a line feed
// included, and a carriage return before a line feed is dropped.
#pragma once

#include <cstdio>

// Settings the application copies from its resources at start-up (the strings
// stay the application's; the library never frees them). A path that is null or
// empty reads no file, except that a null personal path means the file named
// "mailcap" (or "mime.types") in the user's home directory; without a known home
// directory no personal file is read.
extern int useDefaultTypeMap;             // register the built-in viewer table
extern const char* globalTypeMap;         // the global mailcap file
extern const char* personalTypeMap;       // the personal mailcap file (full path)
extern int useDefaultExtensionMap;        // register the built-in suffix table
extern const char* globalExtensionMap;    // the global mime.types file
extern const char* personalExtensionMap;  // the personal mime.types file (full path)
// Register the internal-reference presentations for the scientific data types.
// Off; nothing in the program turns it on.
extern int HTInternalReferences;

// One mailcap entry as read.
struct HTMailcapEntry {
    char* contenttype;  // heap, as written
    char* command;      // heap, as written with escapes resolved
    int needsterminal;
};

// Registers the conversions and presentations.
void HTFormatInit();
// Registers the suffixes.
void HTFileInit();
// Frees both tables and fills them again (conversions added later by the
// application, such as those of remote-control clients, are lost).
void HTReinitTypes();

// Reads a mailcap file and registers its entries as presentations (appended, so
// they are found in file order). A missing file is passed over. -1.
int HTReadMailcap(const char* path);
int HTLoadTypesConfigFile(const char* path);
// Reads one logical entry from an open mailcap file and registers it: 1 when it
// registered one, 0 otherwise (a comment, an empty entry or one without ";").
// The entry's strings are replaced; the caller frees them.
int HTMailcap_readEntry(std::FILE* file, HTMailcapEntry* entry);
// Copies one ";"-terminated field of `text` with its "\" escapes resolved into a
// new heap string (*field); returns the text after the ";", or null when the
// field ended the text.
char* HTMailcap_getField(char* text, char** field);
// Skips leading white space, lower-cases and strips trailing white space, in
// place; returns the start.
char* HTMailcap_cleanName(char* text);

// Reads a mime.types file: the number of suffixes registered, -1 when the file
// cannot be opened.
int HTLoadExtensionsConfigFile(const char* path);
// Reads one line into `buffer` (at most size-1 bytes; the rest of a longer line
// is passed over) without its line feed or a carriage return before it. True
// when the file was already at its end and no line was read.
bool HTGetLine(char* buffer, int size, std::FILE* file);
// Copies the text of `line` up to the first `stop` or `stop2` into `word` (which
// must hold strlen(line)+1 bytes) and removes it, with one delimiter, from `line`.
void HTGetWord(char* word, char* line, char stop, char stop2);
