// Feeds arbitrary WAIS source descriptions to the converter that turns them into
// a page. The first byte picks how the data is cut into writes (one block, blocks
// of a few bytes, single characters, strings) and whether the transfer is
// interrupted at the end.
#include "access/HTFormat.h"
#include "access/HTWSRC.h"
#include "page_markup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned mode = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    HTPresentation pres{HTAtom_for("application/x-wais-source"),
                        HTAtom_for("www/present"),
                        HTWSRCConvert,
                        nullptr,
                        1.0f,
                        0.0f,
                        0.0f};
    HTStream* s = HTWSRCConvert(&pres, nullptr, nullptr, pres.rep, 0);
    if (!s) std::abort();
    const std::size_t piece = 1 + (mode >> 3);
    switch (mode & 3) {
        case 0:
            s->isa->put_block(s, text, static_cast<int>(length));
            break;
        case 1:
            for (std::size_t i = 0; i < length; i += piece)
                s->isa->put_block(s, text + i, static_cast<int>(std::min(piece, length - i)));
            break;
        case 2:
            for (std::size_t i = 0; i < length; ++i) s->isa->put_character(s, text[i]);
            break;
        case 3: {
            const std::string copy(text, length);
            s->isa->put_string(s, copy.c_str());
            break;
        }
    }
    if (mode & 4)
        s->isa->handle_interrupt(s);
    else
        s->isa->end_document(s);
    s->isa->free(s);
    fuzzpage::checkAndDropCurrentText();
    return 0;
}
