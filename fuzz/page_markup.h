// Shared by the fuzz targets of pages the library builds from server replies:
// whatever the reply, the page holds only the mark-up its builder writes, and
// every link's URL ends where its attribute does.
#pragma once

#include "access/HText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace fuzzpage {

inline bool startsWithTag(std::string_view text) {
    static const char* const tags[] = {"<H1>", "</H1>",     "<H2>",       "</H2>",      "<DL>",    "</DL>",
                                       "<DD>", "<DT>",      "<PRE>",      "</PRE>",     "<TITLE>", "</TITLE>",
                                       "</A>", "<ISINDEX>", "<A HREF=\"", "<IMG SRC=\""};
    for (const char* tag : tags)
        if (text.substr(0, std::strlen(tag)) == tag) return true;
    return false;
}

// Aborts when the current text buffer holds mark-up no page builder writes, or
// an attribute value that does not end in '">'.
inline void checkAndDropCurrentText() {
    HText* text = vl_current_htext;
    if (text && text->length > text->size) std::abort();
    if (text && text->text) {
        const std::string_view page(text->text, static_cast<std::size_t>(text->length));
        for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
            const std::string_view rest = page.substr(at);
            if (!startsWithTag(rest)) std::abort();
            if (rest.starts_with("<A HREF=\"") || rest.starts_with("<IMG SRC=\"")) {
                const std::size_t open = rest.find('"');
                const std::size_t close = rest.find('"', open + 1);
                if (close == std::string_view::npos || rest.substr(close, 2) != "\">") std::abort();
                const std::string_view value = rest.substr(open + 1, close - open - 1);
                if (value.find_first_of("<>") != std::string_view::npos) std::abort();
            }
        }
    }
    if (text) {
        vl_htext_clear(text);
        vl_htext_free_record(text);
    }
    vl_current_htext = nullptr;
}

// Feeds `data` after its first byte to `parse` (a page builder reading a reply a
// character at a time through the function it is given, -1 at the end) as a
// client would read it from the server; the first byte says whether the reply
// ends in an interrupt rather than at the end of the data. A reply that ends
// its page itself is never interrupted; the page is then checked.
template <typename Parse>
void feedReply(const std::uint8_t* data, std::size_t size, Parse parse, int& interrupted) {
    if (size == 0) return;
    const bool interrupt = data[0] & 1;
    std::size_t at = 1;
    interrupted = 0;
    const int result = parse([&]() -> int {
        if (at < size) return data[at++];
        interrupted = interrupt;
        return -1;
    });
    if (result != 1 && !(interrupt && result == -29998)) std::abort();
    interrupted = 0;
    checkAndDropCurrentText();
}

}  // namespace fuzzpage
