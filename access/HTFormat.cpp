/*
 * Keeps one ordered list of conversion records, chooses from it the converter that starts a
 * stream, and pumps socket or file bytes into that stream. Registration decides the order of the
 * list, and the lookup takes the first record that fits, so order rather than quality settles
 * which converter runs. The parse functions tie the halves together: they build a stack, copy into
 * it, then finish the stream according to how the copy ended. The character reader and the copies
 * share one static buffer and its two positions, so reads from two sources must not be
 * interleaved. HTTransferStop is how a stream deep in the stack tells these loops to stop reading.
 */
#include "access/HTFormat.h"

#include "access/HTAccess.h"
#include "access/HTAlert.h"
#include "access/HTFWriter.h"
#include "access/HTInit.h"
#include "access/HTML.h"
#include "access/HTPresent.h"
#include "access/HTTCP.h"
#include "access/HTUtils.h"
#include "access/HText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

// Null also means that the tables have not been filled: ensureConversions runs HTFormatInit only
// in that state, and any registration ends it by creating the list.
HTList* HTConversions = nullptr;
long long HTContentLength = -1;

namespace {

const char* const kUnit = "HTFormat.cpp";

// Turns both names into atoms, so that lookups can compare pointers instead of strings. The record
// gets its own copy of the command, which freeRecord releases with it.
HTPresentation* newRecord(const char* rep_in, const char* rep_out, HTConverter converter, const char* command,
                          float quality, float secs, float secs_per_byte) {
    auto* pres = static_cast<HTPresentation*>(HTMalloc(sizeof(HTPresentation), kUnit, "newRecord"));
    pres->rep = HTAtom_for(rep_in);
    pres->rep_out = HTAtom_for(rep_out);
    pres->converter = converter;
    pres->command = HTStrDup(command, kUnit, "newRecord");
    pres->quality = quality;
    pres->secs = secs;
    pres->secs_per_byte = secs_per_byte;
    return pres;
}

// The two atoms are left alone: they are shared by name, and other records or callers may hold the
// same pointers.
void freeRecord(HTPresentation* pres) {
    std::free(pres->command);
    std::free(pres);
}

HTList* conversionList() {
    if (!HTConversions) HTConversions = HTList_new();
    return HTConversions;
}

// The tables are filled on first use.
void ensureConversions() {
    if (!HTConversions) HTFormatInit();
}

bool isExactlyStar(const char* name) { return name && std::strcmp(name, "*") == 0; }

bool isSourceOrSame(const HTAtom* rep_in, const HTAtom* rep_out) {
    return rep_out == HTAtom_for("www/source") || rep_out == rep_in;
}

}  // namespace

void HTSetPresentation(const char* representation, const char* command, float quality, float secs,
                       float secs_per_byte) {
    if (isExactlyStar(representation)) return;
    // Appending keeps presentations behind the conversions. Of two presentations for one type, the
    // one registered first is found first and wins.
    HTList_appendObject(conversionList(), newRecord(representation, "www/present", HTSaveAndExecute, command,
                                                    quality, secs, secs_per_byte));
}

void HTSetConversion(const char* rep_in, const char* rep_out, HTConverter converter, float quality,
                     float secs, float secs_per_byte) {
    if (isExactlyStar(rep_in)) return;
    // Adding at the head makes the newest conversion win over older ones and over every
    // presentation that fits the same input and output.
    HTList_addObject(conversionList(),
                     newRecord(rep_in, rep_out, converter, nullptr, quality, secs, secs_per_byte));
}

int HTRemoveConversion(const char* rep_in, const char* rep_out, HTConverter converter) {
    // Looks the names up without creating atoms. A name that has no atom cannot occur in any
    // record, so there is nothing to remove.
    const HTAtom* in = HTAtom_exists(rep_in);
    const HTAtom* out = HTAtom_exists(rep_out);
    if (!in || !out) return 0;
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        if (pres->rep == in && pres->rep_out == out && pres->converter == converter) {
            // The function returns straight after this removal, so the loop never steps on from an
            // entry that has left the list.
            HTList_removeObject(HTConversions, pres);
            freeRecord(pres);
            return 1;
        }
    }
    return 0;
}

void HTFormatDeleteAll() {
    if (!HTConversions) return;
    while (!HTList_isEmpty(HTConversions))
        freeRecord(static_cast<HTPresentation*>(HTList_removeHead(HTConversions)));
    HTList_delete(HTConversions);
    // Resetting the pointer is what makes the next lookup fill the tables again; a dangling value
    // here would be walked as a list.
    HTConversions = nullptr;
}

bool HTWildcardMatch(const HTPresentation* pres, const HTAtom* format) {
    if (!pres || !pres->rep || !format) return false;
    const std::string_view wanted = HTAtom_name(pres->rep);
    const std::string_view given = HTAtom_name(format);
    const auto wantedSlash = wanted.find('/');
    const auto givenSlash = given.find('/');
    if (wantedSlash == std::string_view::npos || givenSlash == std::string_view::npos) return false;
    const std::string_view wantedMajor = wanted.substr(0, wantedSlash);
    const std::string_view wantedMinor = wanted.substr(wantedSlash + 1);
    if (wantedMinor.empty() || wantedMinor.front() != '*') return false;
    return wantedMajor == given.substr(0, givenSlash) || (!wantedMajor.empty() && wantedMajor.front() == '*');
}

HTStream* HTStreamStack(HTAtom* rep_in, HTAtom* rep_out, int compressed, HTStream* sink,
                        HTParentAnchor* anchor) {
    // Must come before the early return below, so that a stop left by the previous document is
    // cleared even when the sink is handed back as it is.
    HTTransferStop = HT_STOP_NONE;  // a new stack: a new document begins
    if (isSourceOrSame(rep_in, rep_out)) return sink;
    ensureConversions();
    // MIME data is let through because its headers must be parsed first; the stack built for the
    // body then comes back here with the real type. No record is involved, hence the null
    // presentation.
    if (vl_save_to_file && rep_in != HTAtom_for("www/mime"))
        return HTSaveAndExecute(nullptr, anchor, sink, rep_in, compressed);

    HTAtom* const anyOutput = HTAtom_for("*");
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        // The list is walked from the head and the first fit ends the search, so a wildcard record
        // near the head hides an exact one further down.
        if (pres->rep != rep_in && !HTWildcardMatch(pres, rep_in)) continue;
        // Tested before the output format, so a record carrying this marker is used whatever
        // output was asked for.
        if (pres->command && std::strstr(pres->command, "varlin-internal-present"))
            return HTPlainPresent(pres, anchor, sink, rep_in, compressed);
        if (pres->rep_out == rep_out) return pres->converter(pres, anchor, sink, rep_in, compressed);
        if (pres->rep_out == anyOutput) {
            // The wanted output goes into a local copy, which leaves "*" in the shared record for
            // later lookups. The copy ends with this call, so a converter must take what it needs
            // from the record and not keep the pointer.
            HTPresentation wanted = *pres;
            wanted.rep_out = rep_out;
            return pres->converter(&wanted, anchor, sink, rep_in, compressed);
        }
    }
    return nullptr;
}

float HTStackValue(HTAtom* rep_in, HTAtom* rep_out, float initial_value, long length) {
    if (isSourceOrSame(rep_in, rep_out)) return 0;
    ensureConversions();
    HTAtom* const anyOutput = HTAtom_for("*");
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        if (pres->rep == rep_in && (pres->rep_out == rep_out || pres->rep_out == anyOutput))
            return initial_value * pres->quality -
                   (pres->secs + pres->secs_per_byte * static_cast<float>(length)) / 10000000000.0f;
    }
    return -1e30f;
}

// ---------------------------------------------------------------------------
// Socket input and copying.

int HTInputInterrupted = 0;
int HTInputTimedOut = 0;
int HTTransferStop = HT_STOP_NONE;
int twirlIncrement = 4096;
int vl_loading_inline_images = 0;

namespace {

constexpr std::size_t kInputBufferSize = 65536;

// One buffer serves every read: the character reader's input and the copies'
// scratch space (a copy therefore discards what the character reader held).
unsigned char inputBuffer[kInputBufferSize];
// The unread bytes run from inputPosition up to but not including inputEnd; equal values mean an
// empty buffer.
std::size_t inputPosition = 0;
std::size_t inputEnd = 0;
int inputSocket = -1;
bool inputEnded = false;  // HTGetCharacter has answered -1 since HTInitInput

// A read that failed because the load passed its time-out.
bool timedOut(ssize_t got) { return got < 0 && got != HT_INTERRUPTED && errno == ETIMEDOUT; }

// Without an announced length the text gives only the running count; otherwise it gives the count
// and the total.
std::string progressText(long long count) {
    char text[128];
    if (HTContentLength == -1)
        std::snprintf(
            text, sizeof text,
            vl_loading_inline_images ? "Read %lld bytes of inlined image data." : "Read %lld bytes of data.",
            count);
    else
        std::snprintf(text, sizeof text,
                      vl_loading_inline_images ? "Read %lld of %lld bytes of inlined image data."
                                               : "Read %lld of %lld bytes of data.",
                      count, HTContentLength);
    return text;
}

// Reports the failed conversion through HTLoadError, whose result becomes the result of the load.
// A format without a name leaves a gap in the text rather than passing null to the string.
int cannotConvert(HTStream* sink, HTAtom* format_in, HTAtom* format_out) {
    const char* from = HTAtom_name(format_in);
    const char* to = HTAtom_name(format_out);
    std::string text = "Sorry, can't convert from ";
    text += from ? from : "";
    text += " to ";
    text += to ? to : "";
    text += ".";
    return HTLoadError(sink, 501, text.c_str());
}

}  // namespace

void HTInitInput(int socket) {
    inputSocket = socket;
    inputEnded = false;
    HTInputInterrupted = HTInputTimedOut = 0;
    inputPosition = inputEnd = 0;
    HTTransferStop = HT_STOP_NONE;
}

int HTGetCharacter() {
    // An interrupt or a time-out stays said: a reader that reads on after a
    // cut-off line must not read past it.
    if (inputEnded) return -1;
    for (;;) {
        if (inputPosition >= inputEnd) {
            // The stop is looked at only when the buffer has run dry, so bytes already buffered
            // are still handed out. Setting the count to 0 then takes the same path as the end of
            // the data.
            const ssize_t got = HTTransferStop ? 0 : HTDoRead(inputSocket, inputBuffer, kInputBufferSize);
            if (got == HT_INTERRUPTED) HTInputInterrupted = 1;
            if (timedOut(got)) HTInputTimedOut = 1;
            if (got <= 0) {
                inputEnded = true;
                return -1;
            }
            inputPosition = 0;
            inputEnd = static_cast<std::size_t>(got);
        }
        // Reading through an unsigned char keeps byte 0xFF at 255, distinct from the -1 that means
        // the end.
        const unsigned char c = inputBuffer[inputPosition++];
        // A carriage return sends the loop round again, so "\r\n" reaches the caller as "\n". The
        // next byte may need a fresh read, which is why the refill sits inside the loop.
        if (c != '\r') return c;
    }
}

int HTCopy(int socket, HTStream* sink, int bytes_already_read) {
    // The destructor runs on every return below, so the length announced for this reply cannot
    // show up in the progress text of the next one.
    struct ResetLength {
        ~ResetLength() { HTContentLength = -1; }
    } resetLength;
    inputPosition = inputEnd = 0;  // the buffer becomes scratch space
    HTClearInterrupt();
    long long threshold = twirlIncrement;
    long long count = bytes_already_read;
    for (;;) {
        // A sink that takes no more has said why: no progress text hides that.
        if (HTTransferStop == HT_STOP_ENOUGH) return HT_COPY_DONE;
        if (HTTransferStop == HT_STOP_REFUSED) return HT_COPY_ABANDONED;
        bool interrupted;
        // Advances the animation only after enough new bytes, yet polls the interrupt either way.
        // With an increment of 4096 and reads of 3000 bytes, the count of 3000 polls with 0; 6000
        // passes 4096, polls with 1 and moves the threshold to 8192.
        if (count > threshold) {
            interrupted = HTCheckInterrupt(1);
            threshold += twirlIncrement;
        } else {
            interrupted = HTCheckInterrupt(0);
        }
        // An interrupt found by the poll takes the value a read would return for one, so a single
        // branch below handles both.
        ssize_t got = interrupted ? HT_INTERRUPTED : HTDoRead(socket, inputBuffer, kInputBufferSize);
        if (got > 0) {
            sink->isa->put_block(sink, reinterpret_cast<const char*>(inputBuffer), static_cast<int>(got));
            count += got;
            if (HTTransferStop) continue;
            HTProgress(HTGuardAllocation(kUnit, "HTCopy", [&] { return progressText(count); }).c_str());
            continue;
        }
        if (got == 0) {
            HTProgress("Data transfer complete.");
            return HT_COPY_DONE;
        }
        if (got == HT_INTERRUPTED) {
            HTProgress("Data transfer interrupted.");
            sink->isa->handle_interrupt(sink);
            return HT_COPY_INTERRUPTED;
        }
        if (timedOut(got)) return HT_COPY_ABANDONED;
        // errno still belongs to the failed read here, since no other call lies between on this
        // path. Keep it so when adding code above.
        if (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE) return HT_COPY_BROKEN;
        return HT_COPY_FAILED;
    }
}

// The file stays open for the caller. An interrupted read is negative like any other failure and
// gives 2.
int HTCopyToFile(int socket, FILE* file) {
    inputPosition = inputEnd = 0;
    for (;;) {
        const ssize_t got = HTDoRead(socket, inputBuffer, kInputBufferSize);
        if (got == 0) return 0;
        if (got < 0) return 2;
        if (std::fwrite(inputBuffer, 1, static_cast<std::size_t>(got), file) != static_cast<std::size_t>(got))
            return 2;
    }
}

namespace {

// Copies the file block by block, polling the interrupt before each block (a
// large file takes a while even from a disk): 0, -1 on a read error, or
// HT_FILE_COPY_INTERRUPTED.
template <typename Write>
int copyFile(FILE* file, Write write) {
    inputPosition = inputEnd = 0;
    HTClearInterrupt();
    int result = 0;
    long long count = 0;
    long long threshold = twirlIncrement;
    for (;;) {
        bool advance = false;
        if (count > threshold) {
            advance = true;
            // The threshold is set from the current count, not from its old value, so it does not
            // lag behind large blocks.
            threshold = count + (twirlIncrement > 0 ? twirlIncrement : kInputBufferSize);
        }
        if (HTCheckInterrupt(advance ? 1 : 0)) {
            HTProgress("Data transfer interrupted.");
            result = HT_FILE_COPY_INTERRUPTED;
            break;
        }
        const std::size_t got = std::fread(inputBuffer, 1, kInputBufferSize, file);
        count += static_cast<long long>(got);
        // Bytes that came before a read error are still passed on; the error itself is looked at
        // afterwards.
        if (got > 0) write(reinterpret_cast<const char*>(inputBuffer), static_cast<int>(got));
        if (HTTransferStop) break;  // a file that never ends (a device) is read no further
        // A short block means the end or an error, and ferror tells them apart. A file of exactly
        // 65536 bytes needs a second pass, which reads 0 bytes and stops here.
        if (got < kInputBufferSize) {
            if (std::ferror(file)) result = -1;
            break;
        }
    }
    // Every way out of the loop is a break, so the file is closed exactly once; callers must not
    // close it again.
    std::fclose(file);
    return result;
}

}  // namespace

int HTFileCopy(FILE* file, HTStream* sink) {
    return copyFile(file, [sink](const char* bytes, int n) { sink->isa->put_block(sink, bytes, n); });
}

int HTFileCopyToText(FILE* file, HText* text) {
    return copyFile(file, [text](const char* bytes, int n) { vl_htext_write(text, bytes, n); });
}

int HTParseSocket(HTAtom* format_in, HTAtom* format_out, HTParentAnchor* anchor, int socket, HTStream* sink,
                  int compressed) {
    // When the formats are the same, or the source is wanted, this is the caller's own sink, and
    // the free calls below release it.
    HTStream* stream = HTStreamStack(format_in, format_out, compressed, sink, anchor);
    if (!stream)
        return HTGuardAllocation(kUnit, "HTParseSocket",
                                 [&] { return cannotConvert(sink, format_in, format_out); });
    switch (HTCopy(socket, stream, 0)) {
        case HT_COPY_INTERRUPTED:  // the stream has had handle_interrupt
            stream->isa->free(stream);
            return HT_INTERRUPTED;
        case HT_COPY_DONE:
            stream->isa->end_document(stream);
            stream->isa->free(stream);
            return HT_LOADED;
        case HT_COPY_ABANDONED:  // the reason has been said
            stream->isa->handle_interrupt(stream);
            stream->isa->free(stream);
            return -1;
        default:
            // The data broke off: a partial document must not pass for the whole one.
            stream->isa->handle_interrupt(stream);
            stream->isa->free(stream);
            HTAlert("Unexpected network read error; connection aborted.");
            return -1;
    }
}

int HTParseFile(HTAtom* format_in, HTAtom* format_out, HTParentAnchor* anchor, FILE* file, HTStream* sink,
                int compressed) {
    HTStream* stream = HTStreamStack(format_in, format_out, compressed, sink, anchor);
    if (!stream) {
        // No copy will run, so the file has to be closed here; on the other paths HTFileCopy does
        // it.
        std::fclose(file);
        return HTGuardAllocation(kUnit, "HTParseFile",
                                 [&] { return cannotConvert(sink, format_in, format_out); });
    }
    const int copied = HTFileCopy(file, stream);
    if (copied == HT_FILE_COPY_INTERRUPTED) {
        // HTFileCopy tells the stream nothing about an interrupt, unlike HTCopy, so the call is
        // made here before the stream is released.
        stream->isa->handle_interrupt(stream);
        stream->isa->free(stream);
        return HT_INTERRUPTED;
    }
    if (copied < 0) {
        stream->isa->handle_interrupt(stream);
        stream->isa->free(stream);
        HTAlert("Error reading file; transfer aborted.");
        return -1;
    }
    stream->isa->end_document(stream);
    stream->isa->free(stream);
    return HT_LOADED;
}
