#include "htmlwidget/core/HTMLLines.h"

#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTables.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {
LayoutState MakeIdleState();
}  // namespace

LayoutState TheLayoutState = MakeIdleState();

namespace {

LayoutState MakeIdleState() {
    LayoutState s{};
    s.control_max_id = INT_MAX;
    return s;
}

LayoutState& Layout = TheLayoutState;

// The store the layout keeps its strings in; made on first use.
HTMLStringStore* Strings(HTMLPart* hw) {
    if (!hw->layout_strings) hw->layout_strings = new HTMLStringStore;
    return hw->layout_strings;
}

const HTMLStringStore::ImageMark* ImageMarkOf(const HTMLPart* hw, const LayoutElement* e) {
    return e->image_mark && hw->layout_strings ? hw->layout_strings->imageMark(e->image_mark) : nullptr;
}

// Gives the element `text` (`n` bytes), or none for null: a copy, or the bytes
// themselves when they are `kept`.
void StoreText(HTMLPart* hw, LayoutElement* e, const char* text, std::size_t n, bool kept = false) {
    if (!text) {
        e->text = nullptr;
        e->text_length = 0;
        return;
    }
    e->text = kept ? const_cast<char*>(text) : Strings(hw)->copy(text, n);
    e->text_length = static_cast<int>(n) + 1;
}

void StoreText(HTMLPart* hw, LayoutElement* e, const char* text) {
    StoreText(hw, e, text, text ? std::strlen(text) : 0);
}

// Bullets, rules and line ends hang from the baseline by their font's ascent.
void SetBaselineForGlyph(LayoutElement* e, bool offset_when_set) {
    LayoutState& s = Layout;
    const int a = e->font ? e->font->maxAscent() : s.line_height;
    if (s.baseline == -100) {
        s.baseline = a;
        s.descent = s.descent == 0 ? s.line_height - a : std::max(s.descent - a, s.line_height - a);
    } else if (offset_when_set && s.baseline > a) {
        e->y_offset = s.baseline - a;
    }
}

void ResolveImage(HTMLPart* hw, LayoutElement* e, const char* src) {
    InlineImage* image = nullptr;
    if (hw->resolveImageFunction && src) {
        const bool internal = IsInternalImageSource(src);
        char* source = HTMLCopyOrExit(src, "Cannot allocate space for copy of image element data\n");
        bool delayed = false;
        if (hw->delayImageLoads && !internal) {
            image = hw->resolveImageFunction(hw->widget, source, 1);
            if (!image) {
                delayed = true;
                if (e->anchor_href) {
                    image = DelayedIconRecord(hw, 1);
                } else {
                    image = DelayedIconRecord(hw, 0);
                    e->anchor_href = Strings(hw)->adopt(MarkerDelayedNew());
                    e->marker = MarkerDelayedImage;
                    e->fg = hw->anchorColor;
                }
                image->delayed = 1;
            }
        } else {
            image = hw->resolveImageFunction(hw->widget, source, 0);
        }
        std::free(source);
        if (image && !delayed) {
            image->delayed = 0;
            if (image->pixel_bytes) image->fetched = 1;
            image->internal = internal ? 1 : 0;
        }
    }
    if (!image) image = MissingIconRecord();
    e->image = image;
}

// The table of the TABLE mark at *position: the previous layout's when the
// marks are unchanged, else a new one.
LayoutTable* PlaceTableRecord(HTMLPart* hw, LayoutElement* e, mark_up** position) {
    LayoutState& s = Layout;
    LayoutTable* table = nullptr;
    if (position && *position) {
        auto kept = s.reusable_tables.find(*position);
        if (kept != s.reusable_tables.end() && TableStillMatches(hw, kept->second, position)) {
            table = kept->second;
            s.reusable_tables.erase(kept);
        }
    }
    if (!table) table = ParseTable(hw, position);
    if (table) Strings(hw)->noteTable(e, table);
    return table;
}

constexpr std::size_t kMeasureText = static_cast<std::size_t>(-1);

// `text_size` is the length of a text element's text, or kMeasureText;
// `text_kept` as SetTextElement's `kept`.
void FillElement(HTMLPart* hw, LayoutElement* e, LayoutElement* before, int type, const HTMLFont* font, int x,
                 int y, const void* data, const char* who, std::size_t text_size = kMeasureText,
                 bool text_kept = false) {
    LayoutState& s = Layout;
    if (e->type == ElementTable) FreeLayoutTable(e->table);
    e->type = static_cast<unsigned char>(type);
    e->image = nullptr;  // and the control or table that shares its place
    e->font = font;
    e->alignment = AlignBottom;
    e->internal = 0;
    e->selected = 0;
    e->indent_level = ElementIndentLevel(s.indent_level);
    e->end_pos = 0;
    e->x = x;
    e->y = y;
    e->y_offset = 0;
    e->width = 0;
    e->line_number = s.line_number;
    e->line_shift_mark = s.line_shift;
    e->line_height = s.line_height;
    e->underlines = ElementUnderlines(s.underlines);
    e->dashed = s.dashed != 0;
    e->strikeout = s.strikeout != 0;
    e->fg = s.fg;
    e->bg = s.bg;
    e->anchor_href = nullptr;
    e->anchor_name = 0;
    e->marker = MarkerNone;
    e->ismap = 0;
    e->image_mark = 0;
    const bool anchored =
        type == ElementText || type == ElementImage || type == ElementControl || type == ElementTable;
    if (anchored && s.anchor_mark) {
        e->anchor_href = s.anchor_href;
        e->anchor_name = s.anchor_name;
        s.anchor_placed = true;
    }
    // An empty named anchor (<a name="x"></a>) marks the place of what follows it.
    if (anchored && s.pending_name && !e->anchor_name) {
        e->anchor_name = s.pending_name;
        s.pending_name = 0;
    }
    switch (type) {
        case ElementText:
            e->element_id = ++s.element_counter;
            if (text_size == kMeasureText)
                StoreText(hw, e, static_cast<const char*>(data));
            else
                StoreText(hw, e, static_cast<const char*>(data), text_size, text_kept);
            break;
        case ElementBullet:
        case ElementRule:
            e->element_id = type == ElementRule ? ++s.element_counter : s.element_counter;
            SetBaselineForGlyph(e, true);
            e->underlines = 0;
            StoreText(hw, e, nullptr);
            break;
        case ElementLineEnd:
            e->element_id = s.element_counter;
            SetBaselineForGlyph(e, false);
            e->line_height = std::max(s.line_height, s.baseline + s.descent);
            e->underlines = 0;
            StoreText(hw, e, nullptr);
            if (s.anchor_mark) {
                if (!before || HTMLSameString(before->anchor_href, s.anchor_href)) {
                    e->anchor_href = s.anchor_href;
                    e->anchor_name = s.anchor_name;
                } else {
                    e->fg = hw->foreground;
                }
            }
            break;
        case ElementImage:
            e->element_id = ++s.element_counter;
            e->underlines = 0;
            if (const char* src = static_cast<const char*>(data); IsInternalImageSource(src)) {
                // The browser's own icons: one copy of each name for the whole layout.
                e->text = Strings(hw)->repeated(src);
                e->text_length = static_cast<int>(std::strlen(src)) + 1;
            } else {
                StoreText(hw, e, src);
            }
            ResolveImage(hw, e, static_cast<const char*>(data));
            break;
        case ElementControl:
            ++s.control_counter;
            e->element_id = ++s.element_counter;
            e->underlines = 0;
            StoreText(hw, e, nullptr);
            e->control = CreateFormControl(hw, static_cast<const char*>(data), x + 2, y + 2,
                                           s.control_counter, s.current_form);
            break;
        case ElementTable:
            e->element_id = ++s.element_counter;
            e->underlines = 0;
            StoreText(hw, e, nullptr);
            e->table = PlaceTableRecord(hw, e, static_cast<mark_up**>(const_cast<void*>(data)));
            break;
        default:
            std::fprintf(stderr, "%s:  Unknown type %d\n", who, type);
            e->element_id = s.element_counter;
            StoreText(hw, e, nullptr);
            e->anchor_href = nullptr;
            e->anchor_name = 0;
            break;
    }
}

// Element records come from blocks of many records each rather than one
// allocation apiece: a page of short lines makes millions of them, and walking
// them in the order they were made then reads memory in order. A block is
// aligned to its own size, so a record finds its block by masking its address;
// the block counts the records it has given out that are still alive and goes
// back to the heap when the last one is freed. Under AddressSanitizer every
// record is its own allocation, so that a stale record is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VARLIN_ELEMENT_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARLIN_ELEMENT_BLOCKS 0
#endif
#endif
#ifndef VARLIN_ELEMENT_BLOCKS
#define VARLIN_ELEMENT_BLOCKS 1
#endif

#if VARLIN_ELEMENT_BLOCKS
struct ElementBlock {
    std::size_t live;       // records given out and not yet freed
    std::size_t carved;     // records given out since the block was made or emptied
    std::size_t touched;    // records ever given out: past them the block is still zero
    std::size_t populated;  // bytes from the block's start that have their pages
};

// A block is the size of one huge page. A huge page costs one fault for the
// whole block and one TLB entry, but it is resident whole from the first record
// on and the system may have to gather one first; the last block of a layout is
// mostly empty. So only a block below the most there have been at once (a
// document as long was laid out before, so this one is likely filled) is backed
// by one. Any other has its pages asked for kElementPopulateStep bytes at a
// time, just ahead of the records carved from them: one call instead of a fault
// per page, and no more of it resident than its records need.
constexpr std::size_t kElementBlockSize = std::size_t{1} << 21;
constexpr std::size_t kElementPopulateStep = std::size_t{1} << 18;
constexpr std::size_t kElementRecordSize =
    (sizeof(LayoutElement) + alignof(LayoutElement) - 1) / alignof(LayoutElement) * alignof(LayoutElement);
constexpr std::size_t kElementHeaderSize =
    (sizeof(ElementBlock) + alignof(LayoutElement) - 1) / alignof(LayoutElement) * alignof(LayoutElement);
constexpr std::size_t kElementsPerBlock = (kElementBlockSize - kElementHeaderSize) / kElementRecordSize;

ElementBlock* current_block = nullptr;  // the block new records are carved from
std::size_t blocks_mapped = 0;
std::size_t most_blocks_mapped = 0;  // the most there have been at once

}  // namespace

std::size_t LayoutElementBytesMapped() { return blocks_mapped * kElementBlockSize; }

namespace {

ElementBlock* BlockOf(LayoutElement* e) {
    return reinterpret_cast<ElementBlock*>(reinterpret_cast<std::uintptr_t>(e) & ~(kElementBlockSize - 1));
}

// A zeroed block aligned to its size, mapped from the system (so never memory
// that needs clearing), or null.
ElementBlock* MapElementBlock() {
    const std::size_t span = 2 * kElementBlockSize;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kElementBlockSize - 1) & ~(kElementBlockSize - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t end = start + span, block_end = aligned + kElementBlockSize;
    if (end > block_end) munmap(reinterpret_cast<void*>(block_end), end - block_end);
    auto* block = reinterpret_cast<ElementBlock*>(aligned);
    if (blocks_mapped + 1 < most_blocks_mapped) {
        madvise(block, kElementBlockSize, MADV_HUGEPAGE);
        block->populated = kElementBlockSize;
    }
    ++blocks_mapped;
    most_blocks_mapped = std::max(most_blocks_mapped, blocks_mapped);
    return block;
}

void UnmapElementBlock(ElementBlock* block) {
    munmap(block, kElementBlockSize);
    --blocks_mapped;
}

LayoutElement* NewElementRecord() {
    if (!current_block || current_block->carved == kElementsPerBlock) {
        ElementBlock* block = MapElementBlock();
        if (!block) HTMLFatal("Cannot allocate space for element buffer\n");
        // A full block whose records are all gone already goes back here.
        if (current_block && current_block->live == 0) UnmapElementBlock(current_block);
        current_block = block;
    }
    ElementBlock* block = current_block;
    char* at = reinterpret_cast<char*>(block) + kElementHeaderSize + block->carved * kElementRecordSize;
    const std::size_t end =
        static_cast<std::size_t>(at - reinterpret_cast<char*>(block)) + kElementRecordSize;
    if (end > block->populated) {
        const std::size_t from = block->populated & ~(kElementPopulateStep - 1);
        const std::size_t to =
            std::min(kElementBlockSize, (end + kElementPopulateStep - 1) & ~(kElementPopulateStep - 1));
        // Where the system cannot, the pages come one fault at a time.
        madvise(reinterpret_cast<char*>(block) + from, to - from, MADV_POPULATE_WRITE);
        block->populated = to;
    }
    if (block->carved < block->touched)
        std::memset(at, 0, sizeof(LayoutElement));
    else
        block->touched = block->carved + 1;
    block->carved++;
    block->live++;
    return new (at) LayoutElement;
}

void FreeElementRecord(LayoutElement* e) {
    ElementBlock* block = BlockOf(e);
    if (--block->live > 0) return;
    if (block == current_block)
        block->carved = 0;  // carve it again from its start
    else
        UnmapElementBlock(block);
}
#else
LayoutElement* NewElementRecord() {
    return static_cast<LayoutElement*>(
        HTMLZeroAllocOrExit(1, sizeof(LayoutElement), "Cannot allocate space for element buffer\n"));
}

void FreeElementRecord(LayoutElement* e) { std::free(e); }

}  // namespace

std::size_t LayoutElementBytesMapped() { return 0; }

namespace {
#endif

// The first element of each line (by line number) of the layout in progress,
// kept as elements are set, so that the line index needs no walk of its own
// over the whole list. Lines only grow as the layout goes on, but the element
// last set may be set again on a later line (an image that did not fit). The
// array is the heap array that becomes the line index when the layout ends,
// so the index is never a second copy.
class LineStarts {
public:
    std::size_t size() const { return size_; }
    LayoutElement*& operator[](std::size_t i) { return at_[i]; }
    void clear() { size_ = 0; }
    // Makes the array `n` long, the new slots null.
    void resize(std::size_t n) {
        if (n > capacity_) {
            const std::size_t capacity = std::max(n, 2 * capacity_ + 64);
            void* grown = std::realloc(at_, capacity * sizeof(LayoutElement*));
            if (!grown) HTMLFatal("cannot allocate space for line list\n");
            at_ = static_cast<LayoutElement**>(grown);
            capacity_ = capacity;
        }
        if (n > size_) std::fill(at_ + size_, at_ + n, nullptr);
        size_ = n;
    }
    // The array, `n` long, for the caller to free; this one is left empty.
    LayoutElement** take(std::size_t n) {
        resize(n);
        LayoutElement** index = at_;
        if (void* fitted = std::realloc(at_, std::max<std::size_t>(n, 1) * sizeof(LayoutElement*)))
            index = static_cast<LayoutElement**>(fitted);
        at_ = nullptr;
        size_ = capacity_ = 0;
        return index;
    }

private:
    LayoutElement** at_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

LineStarts line_starts;

void NoteLineStart(LayoutElement* e, bool first_of_list, int old_line) {
    if (first_of_list) line_starts.clear();
    if (old_line != e->line_number && old_line >= 1 &&
        static_cast<std::size_t>(old_line) <= line_starts.size() && line_starts[old_line - 1] == e)
        line_starts[old_line - 1] = nullptr;
    const int line = e->line_number;
    if (line < 1) return;
    if (line_starts.size() < static_cast<std::size_t>(line)) line_starts.resize(line);
    if (!line_starts[line - 1]) line_starts[line - 1] = e;
}

void Break(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = Layout;
    if (s.baseline <= 0) s.baseline = s.line_height;
    PlaceLineEnd(hw, x, y);
    ApplyLineShift();
    s.column = 0;
    x = s.left_margin;
    y += s.baseline + s.descent;
    s.descent = 0;
    s.baseline = -100;
    s.pending_space = 0;
    s.line_number++;
}

}  // namespace

const char* ElementImageName(const HTMLPart* hw, const LayoutElement* e) {
    const HTMLStringStore::ImageMark* mark = ImageMarkOf(hw, e);
    return mark ? mark->name : nullptr;
}

const char* ElementAnchorName(const HTMLPart* hw, const LayoutElement* e) {
    return e->anchor_name && hw->layout_strings ? hw->layout_strings->elementName(e->anchor_name) : nullptr;
}

FormRecord* ElementForm(const HTMLPart* hw, const LayoutElement* e) {
    const HTMLStringStore::ImageMark* mark = ImageMarkOf(hw, e);
    return mark ? mark->form : nullptr;
}

LayoutElement* CreateElement(HTMLPart* hw, int type, const HTMLFont* font, int x, int y, const void* data) {
    LayoutElement* e = NewElementRecord();
    FillElement(hw, e, Layout.last_element, type, font, x, y, data, "CreateElement");
    return e;
}

namespace {

LayoutElement* SetElementSized(HTMLPart* hw, int type, const HTMLFont* font, int x, int y, const void* data,
                               std::size_t text_size, bool text_kept = false) {
    LayoutState& s = Layout;
    LayoutElement* before = s.last_element;
    LayoutElement* e = before ? before->next : hw->elements;
    if (!e) {
        e = NewElementRecord();
        if (before)
            LinkLayoutElement(&hw->elements, before, e);
        else
            hw->elements = e;
    }
    s.last_element = e;
    // A layout again fills the records of the one before in list order: the
    // next one is asked for while this one is filled.
    if (LayoutElement* next = e->next) {
        const char* at = reinterpret_cast<const char*>(next);
        for (std::size_t line = 0; line < sizeof(LayoutElement); line += 64) __builtin_prefetch(at + line, 1);
    }
    const int old_line = e->line_number;
    FillElement(hw, e, before, type, font, x, y, data, "SetElement", text_size, text_kept);
    NoteLineStart(e, before == nullptr, old_line);
    return e;
}

}  // namespace

LayoutElement* SetElement(HTMLPart* hw, int type, const HTMLFont* font, int x, int y, const void* data) {
    return SetElementSized(hw, type, font, x, y, data, kMeasureText);
}

LayoutElement* SetTextElement(HTMLPart* hw, const HTMLFont* font, int x, int y, const char* text,
                              std::size_t n, bool kept) {
    return SetElementSized(hw, ElementText, font, x, y, text, n, kept);
}

LayoutElement** TakeLineIndex(int count) {
    if (count <= 0) {
        line_starts.clear();
        return nullptr;
    }
    return line_starts.take(static_cast<std::size_t>(count));
}

LayoutElement* LinkLayoutElement(LayoutElement** head, LayoutElement* last, LayoutElement* e) {
    if (!e) return last;
    if (!*head || !last) {
        *head = e;
        e->prev = nullptr;
        e->next = nullptr;
        return e;
    }
    e->next = last->next;
    if (e->next) e->next->prev = e;
    last->next = e;
    e->prev = last;
    return e;
}

void FreeLayoutElements(LayoutElement* first) {
    while (first) {
        LayoutElement* next = first->next;
        if (first->type == ElementTable) FreeLayoutTable(first->table);
        FreeElementRecord(first);
        first = next;
    }
}

int LineHeightOfFont(const HTMLFont* font) {
    Layout.line_height = HTMLFontLineHeight(font);
    return Layout.line_height;
}

void PlaceLineEnd(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = Layout;
    s.widest_line = std::max(s.widest_line, x + hw->marginWidth);
    SetElement(hw, ElementLineEnd, s.font, x, y, nullptr);
}

void BreakLine(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = Layout;
    if (s.preformatted) {
        if (s.feed_state != 0) return;
        s.feed_state = 1;
    } else {
        if (s.element_counter == 0) return;
        s.feed_state = std::min(s.feed_state + 1, 2);
    }
    Break(hw, x, y);
}

void EnsureBreak(HTMLPart* hw, int& x, int& y, int level) {
    LayoutState& s = Layout;
    if (s.feed_state >= level) return;
    if (level == 2 && hw->percentVerticalSpace > 0) {
        const int saved = s.line_height;
        s.line_height = s.line_height * hw->percentVerticalSpace / 100;
        BreakLine(hw, x, y);
        s.line_height = saved;
    } else {
        BreakLine(hw, x, y);
    }
}

void BreakPreLine(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = Layout;
    if (s.preformatted) {
        if (s.feed_state == 1) {
            s.feed_state = 2;
            return;
        }
        s.feed_state = 2;
    }
    Break(hw, x, y);
}

// Moving the earlier elements of a line is deferred to the line's end, where
// each element moves by what the line moved after it was set: a line of ever
// taller pieces costs one pass, not one pass per piece.
void MoveLineDown(int amount) {
    LayoutElement* last = Layout.last_element;
    if (!last) return;
    Layout.line_shift += amount;
    last->line_shift_mark += amount;  // the last element itself stays
}

void ApplyLineShift() {
    LayoutState& s = Layout;
    if (s.line_shift != 0) {
        for (LayoutElement* e = s.last_element; e && e->line_number == s.line_number; e = e->prev) {
            e->y_offset += s.line_shift - e->line_shift_mark;
            e->start_pos = 0;
        }
    }
    s.line_shift = 0;
}

void AlignToBaseline() {
    LayoutState& s = Layout;
    LayoutElement* e = s.last_element;
    if (!e || !e->font) return;
    int a = e->font->maxAscent();
    if (s.sup_depth > 0 || s.sub_depth > 0) {
        // Deeper nesting than this shifts no further, so that a line of ever
        // higher pieces cannot make every piece move all earlier ones down.
        constexpr int deepest = 16;
        const double shift = 0.4 * (s.shift_font ? s.shift_font->maxAscent() : a);
        const int raised = static_cast<int>(shift * std::min(s.sup_depth, deepest) + a);
        a = static_cast<int>(raised - shift * std::min(s.sub_depth, deepest)) + 2;
    }
    if (s.baseline == -100) {
        s.baseline = a;
        e->y_offset = 0;
        s.descent = s.descent == 0 ? s.line_height - a : std::max(s.line_height - a, s.descent - a);
        return;
    }
    if (s.baseline < a) {
        MoveLineDown(a - s.baseline);
        s.baseline = a;
        e->y_offset = 0;
    } else {
        e->y_offset = s.baseline - a;
    }
    s.descent = std::max(s.descent, s.line_height - a);
}

void PlaceBullet(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = Layout;
    const int saved = s.line_height;
    LineHeightOfFont(hw->font);
    s.pending_space = 0;
    SetElement(hw, ElementBullet, hw->font, x, y, nullptr);
    s.line_height = saved;
}

void PlaceRule(HTMLPart* hw, int& x, int& y, int width) {
    LayoutState& s = Layout;
    s.pending_space = 0;
    x = hw->marginWidth;
    SetElement(hw, ElementRule, s.font, x, y, nullptr);
    x = width - hw->marginWidth;
    s.pending_space = 1;
    s.feed_state = 0;
}

void PlaceItemNumber(HTMLPart* hw, int& x, int& y, int number) {
    LayoutState& s = Layout;
    char label[32];
    std::snprintf(label, sizeof label, "%d.", number);
    const int w = s.font->textWidth(label, std::strlen(label));
    const int lx = x - (hw->font->maxLeftBearing() + hw->font->maxRightBearing()) / 2 - w;
    std::strcat(label, " ");
    SetElement(hw, ElementText, s.font, lx, y, label);
    AlignToBaseline();
    s.column += static_cast<int>(std::strlen(label));
    s.pending_space = 0;
}

LayoutElement** BuildLineIndex(LayoutElement* first, int count) {
    if (count <= 0) return nullptr;
    auto** index = static_cast<LayoutElement**>(
        HTMLZeroAllocOrExit(count, sizeof(LayoutElement*), "cannot allocate space for line list\n"));
    for (LayoutElement* e = first; e; e = e->next) {
        if (e->line_number > count) break;
        if (e->line_number >= 1 && !index[e->line_number - 1]) index[e->line_number - 1] = e;
    }
    return index;
}

namespace {

// The nearest line at or after i that has a first element, or count.
int LineWithElementFrom(LayoutElement* const* lines, int count, int i) {
    while (i < count && !lines[i]) ++i;
    return i;
}

// The last line whose first element satisfies `before` (a test that holds for a
// run of lines from the top and for none after it), or -1.
template <typename Before>
int LastLineWhere(LayoutElement* const* lines, int count, Before before) {
    int lo = 0, hi = count;  // the answer's successor lies in [lo, hi]
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int at = LineWithElementFrom(lines, count, mid);
        if (at < count && before(lines[at]))
            lo = at + 1;
        else
            hi = mid;
    }
    int line = lo - 1;
    while (line >= 0 && !lines[line]) --line;
    return line;
}

}  // namespace

int LastLineAtOrAbove(LayoutElement* const* lines, int count, long y) {
    if (!lines || count <= 0) return -1;
    return LastLineWhere(lines, count, [y](const LayoutElement* e) { return e->y <= y; });
}

LayoutElement* FirstElementWithId(LayoutElement* elements, LayoutElement* const* lines, int count, int id) {
    LayoutElement* from = elements;
    if (lines && count > 0) {
        const int line =
            LastLineWhere(lines, count, [id](const LayoutElement* e) { return e->element_id < id; });
        if (line >= 0) from = lines[line];
    }
    for (LayoutElement* e = from; e; e = e->next) {
        if (e->element_id == id) return e;
        if (e->element_id > id) break;
    }
    return nullptr;
}

namespace {

bool FollowsWithinId(LayoutElement* e1, LayoutElement* e2) {
    for (LayoutElement* e = e1->next; e && e->element_id == e1->element_id; e = e->next)
        if (e == e2) return true;
    return false;
}

}  // namespace

int PositionBefore(LayoutElement* e1, LayoutElement* e2, int p1, int p2) {
    if (!e1) return e2 ? 1 : 0;
    if (!e2) return 0;
    if (e1 == e2) return p1 < p2 ? 1 : 0;
    if (e2->element_id != e1->element_id) return e2->element_id > e1->element_id ? 1 : 0;
    return FollowsWithinId(e1, e2) ? 1 : 0;
}

int PositionAfter(LayoutElement* e1, LayoutElement* e2, int p1, int p2) {
    if (!e1) return e2 ? 1 : 0;
    if (!e2) return 0;
    if (e1 == e2) return p1 > p2 ? 1 : 0;
    if (e2->element_id != e1->element_id) return e2->element_id > e1->element_id ? 0 : 1;
    return FollowsWithinId(e1, e2) ? 0 : 1;
}

const char* CountLineColumns(const char* text, int* columns) {
    if (!text) return nullptr;
    int count = *columns;
    if (*text == '\n') {
        count = 0;
        ++text;
    }
    for (; *text && *text != '\n'; ++text) count = *text == '\t' ? (count / 8 + 1) * 8 : count + 1;
    *columns = count;
    return text;
}

namespace {

void FreeStringList(HTMLStringNode* list) {
    while (list) {
        HTMLStringNode* next = list->next;
        std::free(list->string);
        std::free(list);
        list = next;
    }
}

}  // namespace

void FreeVisitedHrefs(HTMLStringNode* list) { FreeStringList(list); }
void FreeLoadedDelayedList(HTMLStringNode* list) { FreeStringList(list); }
