// Compressed content decoding with hostile data: the data is handed to the
// decompression of a text buffer (a compressed document shown as HTML or plain
// text), or stored as a local ".gz" or ".Z" file and loaded through the "file"
// protocol, or written through the file writer of an inline-image fetch (the
// save-to-file mode, decompressed in place). The real decompressor runs on it,
// directly and never through a shell, inside the private temporary directory of
// fuzz_sandbox.h, which every path must leave empty.
//
// Input: byte 0 picks the path and the compression kind (compress or gzip); the
// rest is the data.
#include "fuzz_sandbox.h"

#include "access/HTAnchor.h"
#include "access/HTFWriter.h"
#include "access/HTFile.h"
#include "access/HTFormat.h"
#include "access/HText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void dropCurrentText() {
    if (vl_current_htext) {
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
        vl_current_htext = nullptr;
    }
}

bool writeFile(const std::string& path, const char* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzzsandbox::enter();
    if (size == 0) return 0;
    const int kind = (bytes[0] & 1) ? 1 : 2;  // 1 compress, 2 gzip
    const char* data = reinterpret_cast<const char*>(bytes + 1);
    const std::size_t length = size - 1;

    switch ((bytes[0] >> 1) % 4) {
        case 0:
        case 1: {  // a finished text buffer, as the presenters leave it
            HText* text = vl_htext_new();
            vl_htext_write(text, data, static_cast<int>(length));
            vl_htext_finish(text);
            HTCompressedHText(text, kind, (bytes[0] >> 1) % 4);
            if (vl_current_htext && vl_current_htext->length > vl_current_htext->size) std::abort();
            break;
        }
        case 2: {  // a local compressed file
            const std::string path = fuzzsandbox::directory() + (kind == 1 ? "/doc.txt.Z" : "/doc.html.gz");
            if (!writeFile(path, data, length)) std::abort();
            const std::string url = "file://localhost" + path;
            HTParentAnchor* anchor = HTAnchor_parent(HTAnchor_findAddress(url.c_str()));
            HTLoadFile(url.c_str(), anchor, HTAtom_for("www/present"), nullptr);
            unlink(path.c_str());
            break;
        }
        case 3: {  // an inline image fetched into a named file
            const std::string path = fuzzsandbox::directory() + "/image";
            vl_save_to_file = 1;
            vl_save_to_file_name = const_cast<char*>(path.c_str());
            HTStream* writer = HTSaveAndExecute(nullptr, nullptr, nullptr, HTAtom_for("image/gif"), kind);
            writer->isa->put_block(writer, data, static_cast<int>(length));
            writer->isa->end_document(writer);
            writer->isa->free(writer);
            vl_save_to_file = 0;
            vl_save_to_file_name = nullptr;
            unlink(path.c_str());
            break;
        }
    }
    dropCurrentText();
    fuzzsandbox::expectNoFilesLeft();
    return 0;
}
