// File-name suffixes, type guessing and URL descriptions.
//
// Protocols without type information (local files, FTP, Gopher, HTTP/0.9
// replies) guess a document's type from its name here; the file writer asks for
// a suffix that fits a type; the application describes the URL under the pointer.
// The suffix table is filled by the type configuration (HTInit.h) on first use.
#pragma once

#include "HTAtom.h"
#include "HTList.h"

struct HTSuffix {
    char* suffix;      // including its dot, as registered (".html")
    HTAtom* rep;       // the MIME type; null for a suffix that only names an encoding
    HTAtom* encoding;  // lower-cased when registered
    float quality;
};

// Compression kinds returned with a type: 0 none, 1 compress (".Z"), 2 gzip
// (".gz", ".z").

// Registers a suffix at the head of the list, so a later registration wins. The
// suffixes "*" (no suffix matched, no dot in the name) and "*.*" (no suffix
// matched, a dot in the name) set the two fallback records instead.
void HTSetSuffix(const char* suffix, const char* representation, const char* encoding,
                 float quality);
// Frees the suffix list (it is rebuilt on next use) and resets the fallbacks.
void HTFileDeleteAll();

// The guessed type of a file name or URL (null for a null name). `pencoding`
// receives the encoding, `compressed` the compression kind; both may be null.
HTAtom* HTFileFormat(const char* filename, HTAtom** pencoding, HTAtom* default_type,
                     int* compressed);
// The name of the type HTFileFormat guesses, with `default_type` as the default.
const char* HTFileTypeName(const char* filename, const char* default_type);
// The suffix registered last for the type ("" when none).
const char* HTFileSuffix(HTAtom* rep);
// The quality of the first record whose suffix ends the name exactly (letter case
// counts); 0.3 when none.
float HTFileValue(const char* filename);

// The local path of a "file" URL on this host with %-escapes decoded ('+' stays
// '+'), as a heap string; null for any other URL.
char* HTLocalName(const char* url);
// "file://" + this host's name + path, as a heap string.
char* WWW_nameOfFile(const char* path);
// A one-line heap description of a URL: "Image, type gif, on host h, via HTTP."
char* HTDescribeURL(const char* url);
// The cache file name for a URL, "/tmp/W3_Cache_/WWW/scheme/host/path", as a heap
// string; it always lies inside that directory.
char* HTCacheFileName(const char* url);
