#include "HTFWriter.h"

#include "HTAlert.h"
#include "HTUtils.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

int vl_save_to_file = 0;
char* vl_save_to_file_name = nullptr;
int vl_binary_transfer = 0;

namespace {

const char* const kUnit = "HTFWriter.cpp";

struct HTFWriter : HTStream {
    std::FILE* fp;
    char* fnam;
    char* end_command;
    int compressed;
    int interrupted;
    int write_error;
};

HTFWriter* self(HTStream* me) { return static_cast<HTFWriter*>(me); }

void noteWriteError(HTFWriter* me) {
    HTProgress("Error writing to temporary file.");
    me->write_error = 1;
}

void HTFWriter_put_block(HTStream* me, const char* bytes, int length) {
    HTFWriter* w = self(me);
    if (w->write_error || !w->fp || length <= 0) return;
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(length), w->fp) !=
        static_cast<std::size_t>(length))
        noteWriteError(w);
}

void HTFWriter_put_character(HTStream* me, char c) { HTFWriter_put_block(me, &c, 1); }

void HTFWriter_put_string(HTStream* me, const char* s) {
    if (s) HTFWriter_put_block(me, s, static_cast<int>(std::char_traits<char>::length(s)));
}

void HTFWriter_end_document(HTStream* me) {
    HTFWriter* w = self(me);
    if (!w->interrupted && !w->write_error && w->fp) std::fflush(w->fp);
}

void HTFWriter_handle_interrupt(HTStream* me) {
    HTFWriter* w = self(me);
    if (!w->write_error && w->fp) {
        std::fclose(w->fp);
        w->fp = nullptr;
        if (w->fnam) std::remove(w->fnam);
    }
    w->interrupted = 1;
}

void releaseWriter(HTFWriter* w) {
    std::free(w->fnam);
    std::free(w->end_command);
    delete w;
}

void HTFWriter_free(HTStream* me) {
    HTFWriter* w = self(me);
    if (w->interrupted) return releaseWriter(w);
    if (w->fp && std::fclose(w->fp) != 0) w->write_error = 1;
    w->fp = nullptr;
    if (w->write_error) {
        if (w->fnam) std::remove(w->fnam);
        HTProgress("Insufficient temporary disk space; could not transfer data.");
        return releaseWriter(w);
    }
    if (!vl_binary_transfer && w->compressed && w->fnam)
        HTCompressedFileToFile(w->fnam, w->compressed);
    if (vl_save_to_file && !vl_binary_transfer) return releaseWriter(w);
    // Without a viewer to start the application keeps the page it shows.
    HText* text = vl_htext_set_current(vl_htext_new());
    vl_htext_puts(text, "<varlin-access-override>\n");
    vl_htext_finish(text);
    if (vl_binary_transfer && w->fnam) HTBridge_current().save_binary_file(w->fnam);
    releaseWriter(w);
}

const HTStreamClass HTFWriterClass = {
    "FileWriter",          HTFWriter_free,      HTFWriter_end_document, HTFWriter_put_character,
    HTFWriter_put_string,  HTFWriter_put_block, HTFWriter_handle_interrupt,
};

}  // namespace

HTStream* HTSaveAndExecute(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink,
                           HTAtom* format_in, int compressed) {
    auto* w = new (std::nothrow) HTFWriter{};
    if (!w) HTOutOfMemory(kUnit, "HTSaveAndExecute");
    w->isa = &HTFWriterClass;
    w->compressed = compressed;
    // Only the save-to-file mode stores data so far; a presentation's data is
    // dropped until viewers can be started.
    if (vl_save_to_file && vl_save_to_file_name) {
        w->fnam = HTStrDup(vl_save_to_file_name, kUnit, "HTSaveAndExecute");
        w->fp = std::fopen(w->fnam, "wb");
        if (!w->fp) {
            HTProgress("Can't open temporary file -- serious problem.");
            w->write_error = 1;
        }
    }
    return w;
}

void HTCompressedFileToFile(const char* file_name, int compressed) {}

void HTCompressedHText(HText* text, int compressed, int plain) {
    if (compressed != 1 && compressed != 2) return;
    // The data stays as received until decompression is available; a plain-text
    // document still gets its token so that it shows as plain text.
    if (!plain || !text) return;
    const std::string data = HTGuardAllocation(kUnit, "HTCompressedHText", [&] {
        return std::string(vl_htext_text(text) ? vl_htext_text(text) : "",
                           static_cast<std::size_t>(vl_htext_length(text)));
    });
    vl_htext_clear2(text);
    vl_htext_set_current(text);
    vl_htext_puts(text, "<PLAINTEXT>\n");
    vl_htext_write(text, data.data(), static_cast<int>(data.size()));
}
