/*
 * Collects a document in a temporary file and hands the finished file to the CCI clients.
 * CCIPresent creates the file and the stream record, the put operations append to the file, and
 * then either end_document sends it or handle_interrupt drops it. CCI_free comes last and releases
 * the record. The put operations share a sticky failure flag that decides at the end whether the
 * document may be sent.
 */
#include "app/cci/vl_cciout.h"
#include "app/vl_memory.h"

#include "access/HTAlert.h"
#include "access/HTUtils.h"
#include "platform/Platform.h"
#include "app/cci/vl_cci.h"
#include "app/vl_resources.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

const HTStreamClass vl_cciout_class = {
    "CCIout",
    CCI_free,
    vl_cciout_end_document,
    vl_cciout_put_character,
    vl_cciout_put_string,
    vl_cciout_put_block,
    vl_cciout_handle_interrupt,
};

namespace {

vl_cci_stream* cci(HTStream* me) { return static_cast<vl_cci_stream*>(me); }

// After one short write the flag stays set and later data is dropped, so a gap in the middle can't
// go unnoticed.
void write(vl_cci_stream* stream, const char* bytes, std::size_t length) {
    if (!stream->file || stream->write_failed || length == 0) return;
    if (std::fwrite(bytes, 1, length, stream->file) != length) stream->write_failed = true;
}

// Closes the file; false when its last data could not be written.
bool closeFile(vl_cci_stream* stream) {
    if (!stream->file) return true;
    // fclose flushes what stdio still buffers, so a full disk may show up only here.
    const bool closed = std::fclose(stream->file) == 0;
    stream->file = nullptr;
    return closed;
}

// A null file_name marks the file as gone, which makes a second call harmless.
void removeFile(vl_cci_stream* stream) {
    if (!stream->file_name) return;
    unlink(stream->file_name);
    std::free(stream->file_name);
    stream->file_name = nullptr;
}

// After end_document or handle_interrupt, the first two steps find nothing to do and only the
// record is freed.
void release(vl_cci_stream* stream) {
    closeFile(stream);
    removeFile(stream);
    std::free(stream);
}

}  // namespace

HTStream* CCIPresent(HTPresentation* pres, HTParentAnchor*, HTStream* sink, HTAtom*, int) {
    const char* type = pres ? HTAtom_name(pres->rep) : nullptr;
    std::fputs("CCIPresent, I've been called woohoo!!!!! \n", stdout);
    std::printf("Ok now, I've gotta %s data stream\n", type ? type : "");
    std::printf("MIME-format string is \"%s\"\n", pres && pres->command ? pres->command : "");
    std::fputs("Rock and Roll.....\n", stdout);
    if (!pres) return sink;

    std::string path;
    const int fd = vl_guard_allocation("CCIPresent", [&] {
        return platform::makeTemporaryFile(path, platform::temporaryDirectory(vl_resources.tmpDirectory),
                                           "varlin-cci");
    });
    if (fd < 0) return sink;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // Without a FILE to own it, the descriptor has to be closed by hand.
        close(fd);
        unlink(path.c_str());
        return sink;
    }
    // No constructor runs on this memory, so a field added to the record needs its own assignment
    // here.
    auto* stream = static_cast<vl_cci_stream*>(vl_malloc(sizeof(vl_cci_stream), "CCIPresent"));
    stream->isa = &vl_cciout_class;
    stream->input_format = pres->rep;
    stream->file_name = vl_copy(path.c_str(), "CCIPresent");
    stream->file = file;
    stream->write_failed = false;
    return stream;
}

void CCI_free(HTStream* me) {
    std::fputs("CCI_free()\n", stdout);
    if (me) release(cci(me));
}

void vl_cciout_end_document(HTStream* me) {
    vl_cci_stream* stream = cci(me);
    if (!stream || !stream->file_name) return;
    // closeFile stands first so that the file is closed even after a failed write, and so that
    // buffered data is on file before the clients are served from it.
    const bool written = closeFile(stream) && !stream->write_failed;
    if (written) {
        vl_cci_send_output_to_clients(HTAtom_name(stream->input_format), stream->file_name);
    } else {
        // Part of the document is missing: sending the rest would pass it off as
        // the whole document.
        HTAlert(
            "Varlin could not keep the document for its CCI clients (the disk may be full); "
            "it was not sent.");
    }
    removeFile(stream);
}

void vl_cciout_put_character(HTStream* me, char c) { write(cci(me), &c, 1); }

void vl_cciout_put_string(HTStream* me, const char* s) {
    if (s) write(cci(me), s, std::strlen(s));
}

void vl_cciout_put_block(HTStream* me, const char* bytes, int length) {
    // A negative length would become a huge size_t in the cast.
    if (bytes && length > 0) write(cci(me), bytes, static_cast<std::size_t>(length));
}

void vl_cciout_handle_interrupt(HTStream* me) {
    if (!me) return;
    closeFile(cci(me));
    removeFile(cci(me));
}
