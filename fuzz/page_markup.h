// Shared by the fuzz targets of pages the library builds from server replies:
// whatever the reply, the page holds only the mark-up its builder writes, and
// every link's URL ends where its attribute does.
#pragma once

#include "access/HText.h"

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

}  // namespace fuzzpage
