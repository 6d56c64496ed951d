// Formats, conversions and the stream stack.
//
// Documents flow through the library as streams: a protocol module pushes the
// bytes it receives into a stream, which converts them and passes the result on
// to the next stream, down to a sink that presents, saves or forwards the
// document. Formats are atoms of MIME type names and a few pseudo formats:
//   "www/present"  show the document to the user (the application's output)
//   "www/source"   the data as it comes, unconverted
//   "www/mime"     data that begins with MIME headers (an HTTP/1.0 reply)
//   "*"            as the output of a conversion: any output; the stack passes
//                  the wanted format on to the converter
//   "major/*..."   as the input of a conversion: every type of that major type;
//   "*.../*..."    every type name that contains "/"
//
// Compression kinds handed to every converter: 0 none, 1 compress, 2 gzip; the
// data is decompressed when the transfer ends.
//
// The stream protocol every loader follows with the stream a stack returns:
// write the data with put_character, put_string or put_block; at the end call
// end_document and then free. When the transfer is interrupted, or the data
// breaks off so that what arrived is not the whole document, call
// handle_interrupt in place of end_document and then free. The loader frees
// the stream in every case, exactly once: handle_interrupt drops what the
// stream holds (a partial file, a half-filled text buffer) but never releases
// the stream itself, and free after handle_interrupt only releases. A stream
// that writes into a further stream passes each of these calls on, so the
// loader only deals with the top of the stack.
//
// The moving of data (socket input, HTCopy, HTParseSocket, HTParseFile) is the
// other half of this unit's interface; the protocol modules use it as:
//     HTStream* s = HTStreamStack(HTAtom_for("www/mime"), format_out, 0, sink, anchor);
//     if (!s) -> "Sorry, can't convert from %s to %s."
//     ... put_block(s, data, n) ...  then end_document(s), free(s)
// A reply pushed through the "www/mime" conversion is typed by its headers
// (HTMIME.h): the MIME parser builds the rest of the stack itself once the
// header block ends.
#pragma once

#include "access/HTAtom.h"
#include "access/HTList.h"

#include <cstdio>

struct HTParentAnchor;  // HTAnchor.h
struct HTStream;
struct HTStructured;
struct HTPresentation;

struct HTStreamClass {
    const char* name;
    void (*free)(HTStream* me);          // finish and release the stream
    void (*end_document)(HTStream* me);  // the data is complete
    void (*put_character)(HTStream* me, char c);
    void (*put_string)(HTStream* me, const char* s);
    void (*put_block)(HTStream* me, const char* bytes, int length);
    void (*handle_interrupt)(HTStream* me);  // the transfer was interrupted
};

// Every stream begins with its class; the rest is the stream's own state
// (streams derive from this record).
struct HTStream {
    const HTStreamClass* isa;
};

// A stream that receives elements rather than bytes. Element and entity numbers
// are those of the HTML structured stream (HTML.h).
struct HTStructuredClass {
    const char* name;
    void (*free)(HTStructured* me);
    void (*end_document)(HTStructured* me);
    void (*handle_interrupt)(HTStructured* me);
    void (*put_character)(HTStructured* me, char c);
    void (*put_string)(HTStructured* me, const char* s);
    void (*put_block)(HTStructured* me, const char* bytes, int length);
    // `present` and `value` are indexed by attribute number; either may be null
    // when the element has no attributes.
    void (*start_element)(HTStructured* me, int element, const bool* present, const char** value);
    void (*end_element)(HTStructured* me, int element);
    void (*put_entity)(HTStructured* me, int entity);
};

struct HTStructured {
    const HTStructuredClass* isa;
};

// Builds the stream for one conversion: a new stream that writes into `sink`, or
// null when it cannot make one.
typedef HTStream* (*HTConverter)(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink,
                                 HTAtom* format_in, int compressed);

// One record type for conversions and presentations.
struct HTPresentation {
    HTAtom* rep;            // input format
    HTAtom* rep_out;        // output format
    HTConverter converter;  // builds the stream
    char* command;          // viewer command of a presentation (heap) or null
    float quality;
    float secs;           // fixed cost in seconds
    float secs_per_byte;  // cost per byte
};

// The one process-wide list of HTPresentation records; null until the first
// registration. Conversions stand at its head (the latest first), presentations
// at its tail in the order they were registered.
extern HTList* HTConversions;

// A presentation: {type, "www/present", HTSaveAndExecute, copy of command,
// factors}, appended at the tail. A type of exactly "*" registers nothing.
void HTSetPresentation(const char* representation, const char* command, float quality, float secs,
                       float secs_per_byte);
// A conversion without command, added at the head. An input of exactly "*"
// registers nothing.
void HTSetConversion(const char* rep_in, const char* rep_out, HTConverter converter, float quality,
                     float secs, float secs_per_byte);
// Removes one record with these input and output names and this converter (the
// one found first from the head), so that each call undoes one registration: a
// type registered twice keeps one record after one removal. Returns 1 when a
// record was removed, 0 when none matched.
int HTRemoveConversion(const char* rep_in, const char* rep_out, HTConverter converter);
// Frees every record and the list itself (the type tables are then rebuilt on
// next use).
void HTFormatDeleteAll();

// True when the record's input is a wildcard that covers `format`.
bool HTWildcardMatch(const HTPresentation* pres, const HTAtom* format);

// The stream to write data of format `rep_in` into so that it arrives at `sink`
// as `rep_out`, or null when no conversion is registered. Asking for
// "www/source" or for the input format itself returns the sink unchanged. In the
// application's save-to-file mode every input but "www/mime" goes to the file
// writer.
HTStream* HTStreamStack(HTAtom* rep_in, HTAtom* rep_out, int compressed, HTStream* sink,
                        HTParentAnchor* anchor);

// The value of converting `length` bytes from rep_in to rep_out starting from
// `initial_value`; -1e30 when no record converts exactly that input.
float HTStackValue(HTAtom* rep_in, HTAtom* rep_out, float initial_value, long length);

// The announced body length of the reply being read, -1 when none was announced.
// The MIME parser sets it from Content-Length; HTCopy sets it back to -1 when it
// returns.
extern long long HTContentLength;

// ---------------------------------------------------------------------------
// Socket input and copying: one shared 64 KB input buffer for the line readers
// of the protocol modules, and the copies of a socket or a file into a stream
// with progress texts and interrupt polls.

struct HText;

// 1 after a character read was interrupted, so a reader can tell an interrupt
// from the end of the data.
extern int HTInputInterrupted;
// 1 after a character read ended because the load passed its time-out: what
// was read is not the whole reply.
extern int HTInputTimedOut;

// A stream that will take no more of the transfer it receives says so here,
// and the copies and the character reader then read no further (the caller
// closes the connection). HT_STOP_ENOUGH: the stream has all it keeps (the
// document passed HTDocumentLimit, or the rest goes nowhere); what came is
// ended as usual, and the stream has said where it was cut. HT_STOP_REFUSED:
// the data can never make a document; the load fails, and the stream has said
// why. Cleared by every load, every HTInitInput and every new stream stack.
constexpr int HT_STOP_NONE = 0;
constexpr int HT_STOP_ENOUGH = 1;
constexpr int HT_STOP_REFUSED = 2;
extern int HTTransferStop;
// Bytes between two interrupt polls that advance the busy animation (set by the
// application at start-up).
extern int twirlIncrement;
// The data being read is an inline image: the progress texts say so (set by the
// application around image loads).
extern int vl_loading_inline_images;

// Results of HTCopy.
constexpr int HT_COPY_DONE = 0;          // the data ended
constexpr int HT_COPY_INTERRUPTED = -1;  // the user interrupted; the sink has had handle_interrupt (not free)
constexpr int HT_COPY_BROKEN = -2;       // the peer reset or dropped the connection; the sink was not told
constexpr int HT_COPY_FAILED = -3;       // another read error; the sink was not told
constexpr int HT_COPY_ABANDONED = -4;    // timed out, or the sink refused the data; said, the sink not told

// Makes `socket` the input of HTGetCharacter and empties the buffer.
void HTInitInput(int socket);
// The next byte of the input socket (0-255), skipping carriage returns; -1 at the
// end of the data, on a read error, on an interrupt (HTInputInterrupted set),
// on the load's time-out (HTInputTimedOut set) or once HTTransferStop is set.
// After the first -1 every call answers -1 at once, with the flags as they
// were, until the next HTInitInput.
int HTGetCharacter();
// Copies `socket` into the sink's put_block until the data ends, showing progress
// (counted from `bytes_already_read`) and polling the interrupt before every
// read. HT_COPY_DONE (also when the sink took enough), _INTERRUPTED, _BROKEN,
// _FAILED or _ABANDONED. The socket stays open: closing it is the caller's.
// HTContentLength is -1 afterwards.
int HTCopy(int socket, HTStream* sink, int bytes_already_read);
// Copies `socket` into the open file: 0 when the data ended, 2 on a read or
// write error or an interrupt.
int HTCopyToFile(int socket, FILE* file);
// Copies the open file into the sink's put_block until its end, then closes the
// file: 0, -1 when reading failed part-way, or HT_FILE_COPY_INTERRUPTED when
// the user interrupted (the interrupt is polled before every block, as for a
// socket; the sink is not told).
constexpr int HT_FILE_COPY_INTERRUPTED = -2;
int HTFileCopy(FILE* file, HTStream* sink);
// The same into the application's text buffer.
int HTFileCopyToText(FILE* file, HText* text);
// Builds the stack from format_in to format_out and copies the socket through it:
// HT_LOADED, HT_INTERRUPTED, or -1 (no conversion, or the data broke off; shown).
// The socket stays open.
int HTParseSocket(HTAtom* format_in, HTAtom* format_out, HTParentAnchor* anchor, int socket, HTStream* sink,
                  int compressed);
// The same for an open file, which is closed: HT_LOADED, HT_INTERRUPTED or -1.
int HTParseFile(HTAtom* format_in, HTAtom* format_out, HTParentAnchor* anchor, FILE* file, HTStream* sink,
                int compressed);
