// Feeds arbitrary replies to the MIME header parser through the stream stack a
// protocol module builds for a server reply, down to the text buffer. The first
// byte picks how the reply is cut into writes (one block, blocks of a few bytes,
// single characters, strings) and whether the transfer is interrupted at the end.
// Runs in the sandbox of fuzz_sandbox.h: no viewer, no file left behind.
#include "fuzz_sandbox.h"

#include "access/HTFormat.h"
#include "access/HTMIME.h"
#include "access/HText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void dropCurrentText() {
    if (vl_current_htext) {
        vl_htext_clear(vl_current_htext);
        vl_htext_free_record(vl_current_htext);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsandbox::enter();
    if (size == 0) return 0;
    const unsigned mode = data[0];
    const char* reply = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    HTStream* s = HTStreamStack(HTAtom_for("www/mime"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    if (!s) std::abort();
    const std::size_t piece = 1 + (mode >> 3);
    switch (mode & 3) {
        case 0:
            s->isa->put_block(s, reply, static_cast<int>(length));
            break;
        case 1:
            for (std::size_t i = 0; i < length; i += piece)
                s->isa->put_block(s, reply + i, static_cast<int>(std::min(piece, length - i)));
            break;
        case 2:
            for (std::size_t i = 0; i < length; ++i) s->isa->put_character(s, reply[i]);
            break;
        case 3: {
            const std::string text(reply, length);  // stops at the first NUL, as a string would
            s->isa->put_string(s, text.c_str());
            break;
        }
    }
    if (mode & 4) {
        s->isa->handle_interrupt(s);
    } else {
        s->isa->end_document(s);
    }
    s->isa->free(s);
    // Whatever was written, the buffer ends where its length says.
    if (vl_current_htext && vl_current_htext->length > vl_current_htext->size) std::abort();
    dropCurrentText();
    std::free(HTMIME_location);
    HTMIME_location = nullptr;
    fuzzsandbox::expectNoFilesLeft();
    return 0;
}
