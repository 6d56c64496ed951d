// Layout elements, the shared layout state, and the primitives that make
// elements and end lines; the line index; the order of document positions.
#pragma once

#include "htmlwidget/core/HTMLInstance.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct LayoutTable;
struct mark_up;

enum LayoutElementType {
    ElementText = 1,
    ElementBullet = 2,
    ElementLineEnd = 3,
    ElementImage = 4,
    ElementControl = 5,
    ElementRule = 6,
    ElementTable = 7,
};

// A page makes one record for every 20 to 25 bytes of its text, so the record
// is kept small: 104 bytes. The small fields share the first word, the flags a
// bit each, and the anchor's NAME is a number there; an element refers to at most one image, form control or
// table, so the three share one pointer (read only the one of the element's type); colours are X pixel
// values, which are 32 bits wide; the list depth and the count of underlines are kept in a byte each (see
// ElementIndentLevel and ElementUnderlines).
using ElementPixel = std::uint32_t;

struct LayoutElement {
    unsigned char type;       // LayoutElementType
    unsigned char alignment;  // images: 0 bottom, 1 middle, 2 top; tables 1
    unsigned char indent_level;
    signed char underlines;
    unsigned char marker : 2;    // ElementMarker of `anchor_href`
    unsigned char internal : 1;  // skipped by selection, search and text export
    unsigned char selected : 1;
    unsigned char ismap : 1;  // image elements: the mark carries ISMAP
    unsigned char dashed : 1;
    unsigned char strikeout : 1;
    // The NAME of the anchor the element lies in, or that an empty named anchor
    // before it left: its number (from 1) in the layout's store, 0 for none;
    // read through ElementAnchorName. Kept in the room before the next word.
    std::uint32_t anchor_name : 24;
    union {
        InlineImage* image;    // image elements
        FormControl* control;  // form-control elements
        LayoutTable* table;    // table elements; owned by the element
    };
    const HTMLFont* font;
    int x;         // left edge in document coordinates
    int y;         // top of the element's line
    int y_offset;  // from the line top to the element's top
    int width;
    int line_number;  // from 1
    int line_height;
    int element_id;
    int text_length;  // the text's length + 1; 0 without text
    // Only text elements keep a selection's places, and nothing is selected
    // while a layout runs: until its line ends, the place of `start_pos` holds
    // how far the line had moved when the element was set (MoveLineDown), and
    // it is 0 again once the line is done; an image element keeps `image_mark`
    // in the place of `end_pos`.
    union {
        int start_pos;
        int line_shift_mark;
    };
    union {
        int end_pos;
        // Image elements: the number (from 1) of the mark's NAME and form in
        // the layout's store, or 0 when the mark has neither; see
        // ElementImageName.
        int image_mark;
    };
    ElementPixel fg;
    ElementPixel bg;
    // Shared from the part's string store (HTMLMemory.h), never an element's
    // own copy: whatever makes elements takes it from there and frees none.
    char* anchor_href;  // the elements of one anchor hold the same pointer
    // Image elements: the source, a terminated copy in the part's string
    // store. Text elements: `text_length - 1` bytes, read through ElementText:
    // most point into the text of the mark they came from (which outlives the
    // layout), so no terminator follows them; a run the layout changed (blanks
    // squeezed, tabs expanded) is its own copy in the store.
    char* text;
    LayoutElement* next;
    LayoutElement* prev;
};
static_assert(sizeof(LayoutElement) == 104);

// The text of a text element (empty for none); see LayoutElement::text.
inline std::string_view ElementTextOf(const LayoutElement* e) {
    return e->text && e->text_length > 1
               ? std::string_view(e->text, static_cast<std::size_t>(e->text_length - 1))
               : std::string_view();
}

// The list depth an element keeps: bullets tell only 1, 2 and deeper apart, so
// a depth past 255 is kept as 255.
inline unsigned char ElementIndentLevel(int level) {
    return static_cast<unsigned char>(std::clamp(level, 0, 255));
}
// The underlines an element keeps: past 127 they are drawn as 127.
inline signed char ElementUnderlines(int count) {
    return static_cast<signed char>(std::clamp(count, -128, 127));
}

// What an image element's own mark says beyond its source: its NAME, and the
// form a click on the image submits (an ISMAP image inside a form). Kept with
// the element, not the image record, since one image record can stand for
// several elements (the same picture twice, or the shared icon records); kept
// in the layout's store, not the element record, since few elements are images
// with either. Null when the mark has none.
const char* ElementImageName(const HTMLPart* hw, const LayoutElement* e);
// The NAME of the anchor an element lies in (see LayoutElement::anchor_name), or null.
const char* ElementAnchorName(const HTMLPart* hw, const LayoutElement* e);
FormRecord* ElementForm(const HTMLPart* hw, const LayoutElement* e);

// The `alignment` of an image element (a table's is AlignMiddle).
enum ElementAlignment {
    AlignBottom = 0,
    AlignMiddle = 1,
    AlignTop = 2,
};

// Which internal href an element carries. The widget tests this byte, never the
// href's text, so a document's own anchor cannot pose as a marker.
enum ElementMarker {
    MarkerNone = 0,
    MarkerDelayedImage = 1,  // "Delayed Image": a click loads the image
    MarkerFormMap = 2,       // "ISMAP Form": a click submits the form
};

// A list or definition-list stack entry: kind (3 ordered, 4 unordered) or
// state (1 term, 2 definition), the next OL number, the COMPACT flag.
struct ListEntry {
    int kind;
    int counter;
    int compact;
};

struct SelectRecord;
class HTMLStringStore;

// The state of the one layout that runs at a time, shared by every widget.
struct LayoutState {
    const HTMLFont* font;             // current font
    const HTMLFont* saved_base_font;  // the widget's font while PRE replaces it
    Pixel fg;
    Pixel bg;
    int width_limit;
    int widest_line;
    int element_counter;
    int control_counter;
    int line_number;
    int line_height;
    int descent;
    int baseline;  // -100 while unset
    int left_margin;
    int side_margin;
    int collecting;
    int preformatted;
    int feed_state;  // 0 text since the last break, 1 a line ended, 2 a blank line
    int pending_space;
    int dashed;
    int strikeout;
    int underlines;
    int column;
    int indent_level;
    int line_shift;  // how far MoveLineDown has moved the current line so far
    LayoutElement* last_element;
    const char* anchor_mark;     // start text of the open A mark
    char* anchor_href;           // its href, read once when it opened, kept in the part's layout_strings
    std::uint32_t anchor_name;   // and the number of its NAME there (LayoutElement::anchor_name)
    bool anchor_placed;          // an element has taken the open anchor's fields
    std::uint32_t pending_name;  // NAME of an anchor that closed with no element in it
    bool title_open;             // a title is being collected
    std::string title_buffer;
    bool title_ends_implicitly;  // no TITLE end mark follows the open TITLE
    bool textarea_open;
    std::string textarea_mark;        // the value being synthesised, escaped
    std::string textarea_attributes;  // the TEXTAREA mark's own attributes
    bool textarea_ends_implicitly;    // no TEXTAREA end mark follows
    FormRecord* current_form;
    SelectRecord* select;
    int sup_depth;
    int sub_depth;
    const HTMLFont* shift_font;
    int in_head;
    int in_underline;
    std::vector<ListEntry> lists;  // [0] is the bottom entry
    std::vector<ListEntry> dls;
    std::vector<const HTMLFont*> fonts;  // [0] holds the widget's font

    // Housekeeping of this layout (not part of any element).
    FormRecord* reusable_forms;               // the previous layout's form records, reused in order
    const HTMLStringStore* previous_strings;  // the previous layout's strings, until this one ends
    // The previous layout's tables, by TABLE mark, for this one to keep when
    // their marks are unchanged; those left are freed when it ends.
    std::unordered_map<const mark_up*, LayoutTable*> reusable_tables;
    std::size_t anchor_cursor;  // the next of their anchors to compare
    std::string run;            // the text element being built
    // Where the run's bytes may lie as they stand in a mark's text that
    // outlives the layout (see FlushRun), or null.
    const char* run_source;
    std::string piece;  // the word or piece being measured
    int run_start_x;
    // Places in the part's control and form lists that keep finding and
    // appending controls and forms in document order linear; valid only while
    // a layout runs, null otherwise.
    FormControl* control_cursor;
    FormControl* control_tail;
    int control_max_id;  // greatest id in the control list; INT_MAX outside a layout
    FormRecord* form_tail;
};

// The one layout state; CurrentLayout() is how the formatter reaches it.
extern LayoutState TheLayoutState;
inline LayoutState& CurrentLayout() { return TheLayoutState; }

LayoutElement* CreateElement(HTMLPart* hw, int type, const HTMLFont* font, int x, int y, const void* data);
LayoutElement* SetElement(HTMLPart* hw, int type, const HTMLFont* font, int x, int y, const void* data);
// SetElement of a text element whose text is the `n` bytes at `text` (no
// terminator needed). The element keeps a copy of them, or, when `kept`, points
// at them: they must then stay as they are for as long as the layout does.
LayoutElement* SetTextElement(HTMLPart* hw, const HTMLFont* font, int x, int y, const char* text,
                              std::size_t n, bool kept = false);
LayoutElement* LinkLayoutElement(LayoutElement** head, LayoutElement* last, LayoutElement* e);
void FreeLayoutElements(LayoutElement* first);
// Bytes of the blocks that element records are carved from, mapped from the
// system outside malloc (for measuring what a layout holds).
std::size_t LayoutElementBytesMapped();

int LineHeightOfFont(const HTMLFont* font);
void PlaceLineEnd(HTMLPart* hw, int& x, int& y);
void BreakLine(HTMLPart* hw, int& x, int& y);
void EnsureBreak(HTMLPart* hw, int& x, int& y, int level);
void BreakPreLine(HTMLPart* hw, int& x, int& y);
void AlignToBaseline();
void PlaceBullet(HTMLPart* hw, int& x, int& y);
void PlaceRule(HTMLPart* hw, int& x, int& y, int width);
void PlaceItemNumber(HTMLPart* hw, int& x, int& y, int number);
// Moves every earlier element of the last element's line down by `amount`; the
// moves are made when the line ends (ApplyLineShift), in one pass.
void MoveLineDown(int amount);
// Makes the current line's deferred moves; the line break and the end of a
// layout call it.
void ApplyLineShift();

LayoutElement** BuildLineIndex(LayoutElement* first, int count);
// The same index for the layout just made, from what SetElement noted as it went.
LayoutElement** TakeLineIndex(int count);
// The last line (0-based) of the index whose first element lies at or above
// document y, or -1 when none does. Line tops never decrease down the index, so
// this is a binary search, whatever the number of lines.
int LastLineAtOrAbove(LayoutElement* const* lines, int count, long y);
// The first element in list order with `id`, or null. Ids never decrease along
// the list, so the line index narrows the search to one line.
LayoutElement* FirstElementWithId(LayoutElement* elements, LayoutElement* const* lines, int count, int id);

int PositionBefore(LayoutElement* e1, LayoutElement* e2, int p1, int p2);
int PositionAfter(LayoutElement* e1, LayoutElement* e2, int p1, int p2);

const char* CountLineColumns(const char* text, int* columns);

void FreeVisitedHrefs(HTMLStringNode* list);
void FreeLoadedDelayedList(HTMLStringNode* list);
