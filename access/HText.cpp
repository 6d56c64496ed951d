#include "access/HText.h"

#include "access/HTAlert.h"
#include "access/HTFormat.h"
#include "access/HTML.h"
#include "access/HTUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

HText* vl_current_htext = nullptr;
long long HTDocumentLimit = 256LL * 1024 * 1024;

namespace {

constexpr int kGrowStep = 8192;
// The largest allocation the int fields can describe.
constexpr int kMaxSize = INT_MAX / kGrowStep * kGrowStep;
// Room kept beyond the limit for the terminating NUL and the closing notice.
constexpr int kNoticeRoom = 512;

// The bytes the document's text may use, the notice's room not counted.
long long textLimit() {
    // A negative setting counts as zero, so no text is admitted.
    const long long limit = HTDocumentLimit > 0 ? HTDocumentLimit : 0;
    return limit < kMaxSize - kNoticeRoom ? limit : kMaxSize - kNoticeRoom;
}

// Grows step by step until `needed` bytes fit: 8193 bytes in a new buffer take two steps, to
// 16384. Beyond kMaxSize it returns false and leaves the buffer as it was.
bool ensureRoom(HText* text, long long needed) {
    if (needed > kMaxSize) return false;
    while (text->size < needed) vl_htext_grow(text);
    return true;
}

void noteCut(HText* text) {
    HTTransferStop = HT_STOP_ENOUGH;  // the rest would only be dropped: it is not even read
    if (text->cut) return;
    text->cut = 1;
    const long long megabytes = (textLimit() + (1 << 20) - 1) >> 20;
    const std::string message = "This document is larger than the limit of " + std::to_string(megabytes) +
                                " MB for one document; only its first part is shown.";
    HTAlert(message.c_str());
}

// How many of `n` more bytes the document may still take (all of them, or what
// is left below the limit, after which the rest is dropped and said so).
int admitted(HText* text, long long n) {
    const long long room = textLimit() - text->length;
    if (n <= room) return static_cast<int>(n);
    noteCut(text);
    return room > 0 ? static_cast<int>(room) : 0;
}

void append(HText* text, const char* bytes, int n) {
    // The extra byte is for the NUL. Even with n of 0 a new buffer gets its storage here, so its
    // text becomes an empty string instead of null.
    if (!ensureRoom(text, static_cast<long long>(text->length) + n + 1)) return;
    std::memcpy(text->text + text->length, bytes, static_cast<std::size_t>(n));
    // The NUL is not counted, so the next append overwrites it.
    text->length += n;
    text->text[text->length] = '\0';
}

}  // namespace

HText* vl_htext_new() {
    HText* text = static_cast<HText*>(HTMalloc(sizeof(HText), "HText.cpp", "vl_htext_new"));
    *text = HText{nullptr, nullptr, 0, 0, 0};
    vl_htext_free_record(vl_current_htext);
    vl_current_htext = text;
    return text;
}

HText* vl_htext_set_current(HText* text) {
    vl_current_htext = text;
    return text;
}

void vl_htext_free_record(HText* text) {
    if (!text) return;
    // Keeps the global from pointing at a freed record.
    if (text == vl_current_htext) vl_current_htext = nullptr;
    std::free(text);
}

void vl_htext_grow(HText* text) {
    if (text->size == 0) {
        text->text = static_cast<char*>(HTMalloc(kGrowStep, "HText.cpp", "vl_htext_grow"));
        text->text[0] = '\0';
    } else {
        // The storage may move, so a pointer taken from text->text before a growth must not be
        // used after it.
        text->text = static_cast<char*>(HTRealloc(
            text->text, static_cast<std::size_t>(text->size) + kGrowStep, "HText.cpp", "vl_htext_grow"));
    }
    text->size += kGrowStep;
}

void vl_htext_putc(HText* text, char c) {
    if (admitted(text, 1) == 0) return;
    if (text->size < static_cast<long long>(text->length) + 1 &&
        !ensureRoom(text, static_cast<long long>(text->length) + 1))
        return;
    text->text[text->length++] = c;
}

void vl_htext_write(HText* text, const char* bytes, int n) {
    if (!bytes || n < 0) return;
    append(text, bytes, admitted(text, n));
}

void vl_htext_puts(HText* text, const char* s) {
    if (!s) return;
    const std::size_t n = std::strlen(s);
    // Clipped before the cast so that a huge length cannot turn negative; admitted() then cuts it
    // to the limit.
    vl_htext_write(text, s, static_cast<int>(std::min<std::size_t>(n, kMaxSize)));
}

void vl_htext_put_anchor(HText* text, const char* url) {
    HTGuardAllocation("HText.cpp", "vl_htext_put_anchor", [&] {
        vl_htext_puts(text, "<A HREF=\"");
        vl_htext_puts(text, HTML_escapeAttribute(url ? url : "").c_str());
        vl_htext_puts(text, "\">");
    });
}

void vl_htext_end_anchor(HText* text) { vl_htext_puts(text, "</A>"); }

void vl_htext_finish(HText* text) {
    if (text && text->cut) {
        // Said in words that read the same in mark-up and in plain text.
        const std::string notice =
            "\n\n[Telk Varlin stopped reading this document here: it is larger than "
            "the limit of " +
            std::to_string((textLimit() + (1 << 20) - 1) >> 20) + " MB for one document.]\n";
        // Goes straight to append(), since admitted() would refuse it in a full buffer;
        // kNoticeRoom keeps space for it.
        append(text, notice.c_str(), static_cast<int>(notice.size()));
    }
    // This NUL is counted: five bytes of text leave a length of 6.
    if (text && ensureRoom(text, static_cast<long long>(text->length) + 1)) text->text[text->length++] = '\0';
    vl_htext_set_current(text);
}

void vl_htext_add_notice(HText* text, const char* notice) {
    if (!text || !notice) return;
    const bool finished = text->length > 0 && text->text[text->length - 1] == '\0';
    if (finished) --text->length;
    append(text, notice, static_cast<int>(std::min<std::size_t>(std::strlen(notice), kNoticeRoom)));
    if (finished && ensureRoom(text, static_cast<long long>(text->length) + 1))
        text->text[text->length++] = '\0';
}

void vl_htext_clear(HText* text) {
    if (!text) return;
    // free() needs the address that was allocated, which is texthead once text may have been
    // advanced.
    std::free(text->texthead ? text->texthead : text->text);
    *text = HText{nullptr, nullptr, 0, 0, 0};
}

void vl_htext_clear2(HText* text) { vl_htext_clear(text); }

const char* vl_htext_text(const HText* text) { return text ? text->text : nullptr; }

int vl_htext_length(const HText* text) { return text ? text->length : 0; }
