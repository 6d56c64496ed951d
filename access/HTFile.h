// File-name suffixes, type guessing and URL descriptions; and the "file"
// protocol: local files and directory listings.
//
// Protocols without type information (local files, FTP, Gopher, HTTP/0.9
// replies) guess a document's type from its name here; the file writer asks for
// a suffix that fits a type; the application describes the URL under the pointer.
// The suffix table is filled by the type configuration (HTInit.h) on first use.
#pragma once

#include "access/HTAtom.h"
#include "access/HTFormat.h"
#include "access/HTList.h"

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
void HTSetSuffix(const char* suffix, const char* representation, const char* encoding, float quality);
// Frees the suffix list (it is rebuilt on next use) and resets the fallbacks.
void HTFileDeleteAll();

// The guessed type of a file name or URL (null for a null name). `pencoding`
// receives the encoding, `compressed` the compression kind; both may be null.
HTAtom* HTFileFormat(const char* filename, HTAtom** pencoding, HTAtom* default_type, int* compressed);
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

// ---------------------------------------------------------------------------
// Local files and directories.
//
// A "file" URL naming this machine is read from the local file system: a plain
// file goes through the stream stack with the type its name suggests, a
// directory becomes an HTML listing written straight into a new text buffer,
// and a name ending in ".multi" picks the best of the variants of a document
// that share its base name. Anything else that the path names (a FIFO, a
// device, a socket) is refused. A "file" URL naming another host, or a local
// file that cannot be opened, is handed to the FTP client.

// Directory access: 0 no listings, 1 only directories that hold a file named
// ".www_browsable", 2 all directories (the setting).
constexpr int HT_DIR_NO_LISTINGS = 0;
constexpr int HT_DIR_SELECTIVE = 1;
constexpr int HT_DIR_ALL = 2;
extern int HTDirAccess;

// The load function of the "file" protocol: HT_LOADED, -1 after a reported
// error, or the FTP client's result.
int HTLoadFile(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);
// True when the user may write the file at `path`.
bool HTEditable(const char* path);
// The icon name for the format's major type; failing that, for `kind`; failing
// that, "internal-gopher-unknown". Listings (local, FTP, Gopher) show these.
const char* HTIconForFormat(HTAtom* format, const char* kind);

// The one sort array of the listings (strings stay the caller's).
void HTSort_init();  // empties it (100 slots on first use)
void HTSort_grow();  // 100 more slots
void HTSort_add(char* entry);
int HTSort_compare(const void* a, const void* b);  // two slots, compared byte by byte
void HTSort_sort();
int HTSort_count();
char* HTSort_get(int index);  // null at or past the end

// Listing pieces for a structured stream (kept for listings built that way).
// A link to directory/entry labelled with the entry.
void HTFile_dirEntry(HTStructured* target, const char* directory, const char* entry);
// The title, heading and "Up to" link of a listing of the anchor's address.
void DirRead(HTStructured* target, HTParentAnchor* anchor);
// The directory's "README" inside a PRE element, with "&", "<", ">" written as
// numeric character references.
void HTFile_copyReadme(HTStructured* target, const char* directory);
