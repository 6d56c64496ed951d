#include "htmlwidget/core/HTMLFlow.h"

#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

bool IsPunctuation(unsigned char c) {
    return c > ' ' && c < 127 &&
           !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
}

bool AllPunctuation(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!IsPunctuation(s[i])) return false;
    return true;
}

int Width(const HTMLFont* font, const std::string& s) { return font->textWidth(s.data(), s.size()); }

// The text of every run of one blank.
constexpr char kBlank[] = " ";

// Makes the text element of the run built so far, if any. A run that is the
// bytes from `run_source` as they stand (read no further than `source_end`,
// where the layout has got to in the mark's text) points at them, a run of one
// blank at kBlank; only a run the layout changed is copied.
void FlushRun(HTMLPart* hw, int x, int y, const char* source_end) {
    LayoutState& s = CurrentLayout();
    if (s.run.empty()) return;
    const std::size_t n = s.run.size();
    const char* kept = nullptr;
    if (s.run_source && n <= static_cast<std::size_t>(source_end - s.run_source) &&
        std::memcmp(s.run_source, s.run.data(), n) == 0)
        kept = s.run_source;
    else if (n == 1 && s.run[0] == ' ')
        kept = kBlank;
    LayoutElement* e = SetTextElement(hw, s.font, s.run_start_x, y, kept ? kept : s.run.data(), n, kept);
    e->width = x - s.run_start_x + 1;
    AlignToBaseline();
    s.feed_state = 0;
    s.run.clear();
    s.run_source = nullptr;
}

// Notes that the run, if it is empty, begins at `from` in the mark's text,
// when that text is kept.
void BeginRunAt(const char* from, bool text_kept) {
    LayoutState& s = CurrentLayout();
    if (s.run.empty()) s.run_source = text_kept ? from : nullptr;
}

bool LiesOnCurrentLine(const LayoutElement* e) {
    return e && e->prev && e->prev->line_number == e->line_number;
}

bool HasAttribute(const char* mark_text, const char* mark, const char* attribute) {
    char* value = MarkAttributeValue(mark_text, mark, attribute);
    std::free(value);
    return value != nullptr;
}

}  // namespace

// Words are measured as they are read when the font's widths add up byte by
// byte, and the blank once per run of text; other fonts measure each piece.
void LayoutFlowText(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit, bool text_kept) {
    LayoutState& s = CurrentLayout();
    s.run.clear();
    s.run_source = nullptr;
    s.run_start_x = x;
    const HTMLFont* font = s.font;
    const int* widths = font->byteWidths();
    const int blank_width = font->textWidth(" ", 1);
    const char* t = mark->text() ? mark->text() : "";
    while (*t) {
        bool skipped = false;
        while (IsSpace(*t)) {
            ++t;
            skipped = true;
        }
        const char* word = t;
        int word_width = 0;
        if (widths) {
            for (; *t && !IsSpace(*t); ++t) word_width += widths[static_cast<unsigned char>(*t)];
        } else {
            while (*t && !IsSpace(*t)) ++t;
        }
        const std::size_t length = t - word;
        if (length) {
            const bool blank = s.pending_space && skipped;
            int w;
            if (widths) {
                w = blank ? blank_width + word_width : word_width;
            } else {
                s.piece.clear();
                if (blank) s.piece += ' ';
                s.piece.append(word, length);
                w = Width(font, s.piece);
            }
            if (x + w + s.side_margin <= limit || x == s.left_margin ||
                (!blank && AllPunctuation(word, length))) {
                BeginRunAt(blank ? word - 1 : word, text_kept);
                if (blank) s.run += ' ';
                s.run.append(word, length);
            } else {
                FlushRun(hw, x, y, word);
                BreakLine(hw, x, y);
                s.run_start_x = x;
                w = widths ? word_width : font->textWidth(word, length);
                BeginRunAt(word, text_kept);
                s.run.append(word, length);
            }
            x += w;
            s.pending_space = 1;
        } else if (skipped && s.pending_space) {
            int w = blank_width;
            if (x + w + s.side_margin > limit) {
                FlushRun(hw, x, y, t);
                BreakLine(hw, x, y);
                s.run_start_x = x;
                w = 0;
            } else {
                BeginRunAt(t - 1, text_kept);
                s.run += ' ';
            }
            x += w;
            s.pending_space = 0;
        }
    }
    FlushRun(hw, x, y, t);
}

void LayoutPreformatted(HTMLPart* hw, mark_up* mark, int& x, int& y, int, bool text_kept) {
    LayoutState& s = CurrentLayout();
    s.run.clear();
    s.run_source = nullptr;
    s.run_start_x = x;
    const char* p = mark->text() ? mark->text() : "";
    const int* widths = s.font->byteWidths();
    while (*p) {
        if (*p == '\f' || *p == '\r') {
            ++p;
            continue;
        }
        if (*p == '\n') {
            FlushRun(hw, x, y, p);
            BreakPreLine(hw, x, y);
            s.run_start_x = x;
            s.pending_space = 0;
            ++p;
            continue;
        }
        BeginRunAt(p, text_kept);
        if (widths) {
            // The piece goes straight into the run, measured as it is read.
            int column = s.column, blanks = 0;
            for (; *p && IsSpace(*p) && *p != '\n'; ++p) {
                const int n = *p == '\t' ? 8 - column % 8 : 1;
                s.run.append(n, ' ');
                column += n;
                blanks += n;
            }
            int w = blanks * widths[static_cast<unsigned char>(' ')];
            const char* word = p;
            for (; *p && !IsSpace(*p); ++p) w += widths[static_cast<unsigned char>(*p)];
            s.run.append(word, p - word);
            x += w;
            s.column += blanks + static_cast<int>(p - word);
            s.pending_space = 1;
            continue;
        }
        s.piece.clear();
        int column = s.column;
        for (; *p && IsSpace(*p) && *p != '\n'; ++p) {
            const int blanks = *p == '\t' ? 8 - column % 8 : 1;
            s.piece.append(blanks, ' ');
            column += blanks;
        }
        for (; *p && !IsSpace(*p); ++p) s.piece += *p;
        s.run += s.piece;
        x += Width(s.font, s.piece);
        s.column += static_cast<int>(s.piece.size());
        s.pending_space = 1;
    }
    FlushRun(hw, x, y, p);
}

void PlaceImage(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit) {
    LayoutState& s = CurrentLayout();
    const char* text = mark->start();
    char* src = MarkAttributeValue(text, "img", "src");
    if (!src) src = MarkAttributeValue(text, "fig", "src");
    LayoutElement* e = SetElement(hw, ElementImage, s.font, x, y, src);
    auto border = [&] { return (hw->imageBorders || (e->anchor_href && !e->image->internal)) ? 4 : 0; };
    int b = border();
    if (!s.preformatted && x + e->image->width + b + s.side_margin > limit && LiesOnCurrentLine(e)) {
        s.last_element = e->prev;
        BreakLine(hw, x, y);
        e = SetElement(hw, ElementImage, s.font, x, y, src);
        b = border();
    }
    std::free(src);

    // The element keeps NAME, ISMAP and the form; the image record, which may be
    // shared or the application's, gets only the flag and the form as before.
    InlineImage* image = e->image;
    HTMLStringStore* strings = hw->layout_strings;
    const char* name = strings->adopt(MarkAttributeValue(text, "img", "name"));
    FormRecord* form = nullptr;
    e->ismap = HasAttribute(text, "img", "ismap") ? 1 : 0;
    if (e->ismap && s.current_form && (!e->anchor_href || e->marker == MarkerDelayedImage)) {
        form = s.current_form;
        e->anchor_href = strings->adopt(MarkerFormMapNew());
        e->marker = MarkerFormMap;
        e->fg = hw->anchorColor;
    }
    if (name || form) e->image_mark = strings->noteImageMark(name, form);
    image->ismap = e->ismap;
    image->form = form;
    char* align = MarkAttributeValue(text, "img", "align");
    e->alignment = NoCaseEqual(align, "TOP")      ? AlignTop
                   : NoCaseEqual(align, "MIDDLE") ? AlignMiddle
                                                  : AlignBottom;
    std::free(align);

    const int h = image->height + b;
    int baseline = s.baseline == -100 ? 0 : s.baseline;
    x += image->width + b;
    if (e->alignment == AlignTop) {
        e->y_offset = 0;
        s.descent = std::max(s.descent, h - baseline);
    } else if (e->alignment == AlignMiddle) {
        const int m = h / 2;
        if (baseline < m) {
            MoveLineDown(m - baseline);
            e->y_offset = 0;
            baseline = m;
        } else {
            e->y_offset = baseline - m;
        }
        // The image's middle sits on the baseline: its lower half hangs below it.
        s.descent = std::max(s.descent, h - m);
    } else {
        if (baseline < h) {
            MoveLineDown(h - baseline);
            baseline = h;
        } else {
            e->y_offset = baseline - h;
        }
    }
    s.baseline = baseline == 0 ? -100 : baseline;
    s.feed_state = 0;
    s.pending_space = 1;
}

void PlaceFormControl(HTMLPart* hw, mark_up* mark, int& x, int& y, int limit) {
    LayoutState& s = CurrentLayout();
    LayoutElement* e = SetElement(hw, ElementControl, s.font, x, y, mark->start());
    FormControl* c = e->control;
    if (!s.preformatted && c && x + c->width + s.side_margin + 4 > limit && LiesOnCurrentLine(e)) {
        s.control_counter--;
        s.last_element = e->prev;
        BreakLine(hw, x, y);
        e = SetElement(hw, ElementControl, s.font, x, y, mark->start());
        c = e->control;
    }
    if (!c) {
        s.feed_state = 0;
        s.pending_space = 1;
        return;
    }
    const HTMLFont* f = FormControlFont(hw, c);
    const int b = f ? f->maxAscent() + (c->height - f->maxAscent() - f->maxDescent() + 4) / 2 : c->height + 4;
    const int below = c->height - b + 4;
    if (s.baseline == -100) {
        s.baseline = b;
        e->y_offset = 0;
        s.descent = s.descent == 0 ? below : std::max(s.descent - b, below);
    } else {
        if (s.baseline < b) {
            MoveLineDown(b - s.baseline);
            s.baseline = b;
        } else {
            e->y_offset = s.baseline - b;
        }
        s.descent = std::max(s.descent, below);
    }
    x += c->width + 4;
    s.feed_state = 0;
    s.pending_space = 1;
}

void PlaceTable(HTMLPart* hw, mark_up** position, int& x, int& y, int) {
    LayoutState& s = CurrentLayout();
    if ((*position)->end_tag_flag) return;
    BreakLine(hw, x, y);
    LayoutElement* e = SetElement(hw, ElementTable, s.font, x, y, position);
    LayoutTable* table = e->table;
    if (!table) return;
    e->alignment = AlignMiddle;
    e->width = table->width;
    e->y_offset = table->height - 10;
    e->line_height = table->height + 10;
    s.baseline = table->height;
    x += table->width + 1;
    BreakLine(hw, x, y);
}
