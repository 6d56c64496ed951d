#include "access/HText.h"

#include "access/HTML.h"
#include "access/HTUtils.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

HText* vl_current_htext = nullptr;

namespace {

constexpr int kGrowStep = 8192;
// The largest allocation the int fields can describe. A document that would
// need more is cut there: its further bytes are dropped rather than wrapping
// the counters.
constexpr int kMaxSize = INT_MAX / kGrowStep * kGrowStep;

// Grows until `needed` bytes fit; false when they never can.
bool ensureRoom(HText* text, long long needed) {
    if (needed > kMaxSize) return false;
    while (text->size < needed) vl_htext_grow(text);
    return true;
}

}  // namespace

HText* vl_htext_new() {
    HText* text = static_cast<HText*>(HTMalloc(sizeof(HText), "HText.cpp", "vl_htext_new"));
    *text = HText{nullptr, nullptr, 0, 0};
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
    if (text == vl_current_htext) vl_current_htext = nullptr;
    std::free(text);
}

void vl_htext_grow(HText* text) {
    if (text->size == 0) {
        text->text = static_cast<char*>(HTMalloc(kGrowStep, "HText.cpp", "vl_htext_grow"));
        text->text[0] = '\0';
    } else {
        text->text = static_cast<char*>(HTRealloc(
            text->text, static_cast<std::size_t>(text->size) + kGrowStep, "HText.cpp", "vl_htext_grow"));
    }
    text->size += kGrowStep;
}

void vl_htext_putc(HText* text, char c) {
    if (text->size < static_cast<long long>(text->length) + 1 &&
        !ensureRoom(text, static_cast<long long>(text->length) + 1))
        return;
    text->text[text->length++] = c;
}

void vl_htext_write(HText* text, const char* bytes, int n) {
    if (!bytes || n < 0) return;
    if (!ensureRoom(text, static_cast<long long>(text->length) + n + 1)) return;
    std::memcpy(text->text + text->length, bytes, static_cast<std::size_t>(n));
    text->length += n;
    text->text[text->length] = '\0';
}

void vl_htext_puts(HText* text, const char* s) {
    if (!s) return;
    const std::size_t n = std::strlen(s);
    if (n > static_cast<std::size_t>(kMaxSize)) return;
    vl_htext_write(text, s, static_cast<int>(n));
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
    if (text) vl_htext_putc(text, '\0');
    vl_htext_set_current(text);
}

void vl_htext_clear(HText* text) {
    if (!text) return;
    std::free(text->texthead ? text->texthead : text->text);
    *text = HText{nullptr, nullptr, 0, 0};
}

void vl_htext_clear2(HText* text) { vl_htext_clear(text); }

const char* vl_htext_text(const HText* text) { return text ? text->text : nullptr; }

int vl_htext_length(const HText* text) { return text ? text->length : 0; }
