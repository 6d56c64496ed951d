/*
 * Turns a parsed list of marks into placed elements, carrying the pen position in x and y by
 * reference and the rest in the LayoutState that CurrentLayout returns. LayoutDocument resets that
 * state, runs LayoutMarkList over the header, body and footer marks, then cuts off leftover
 * elements and builds the line index. LayoutMark first ends collections that cannot go on, then
 * decides whether the mark is skipped, and only then acts on its type, switching fonts last. Text
 * in a title, select or textarea is gathered instead of laid out; selects and textareas then
 * become synthesised INPUT marks. ResetLayout must come first, because the font and list stacks
 * rely on the bottom entries it puts there.
 */
#include "htmlwidget/HTMLFormat.h"

#include "htmlwidget/HTMLFlow.h"
#include "htmlwidget/HTMLFont.h"
#include "htmlwidget/HTMLForms.h"
#include "htmlwidget/HTMLImages.h"
#include "htmlwidget/HTMLLines.h"
#include "htmlwidget/HTMLMemory.h"
#include "htmlwidget/HTMLMemoryFont.h"
#include "htmlwidget/HTMLParse.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The record owns its strings, which come from malloc. Entries of returns may be null for options
// without a VALUE, which free accepts, and values holds copies of its own, so no string is freed
// twice.
SelectRecord::~SelectRecord() {
    std::free(value);
    for (char* s : returns) std::free(s);
    for (char* s : options) std::free(s);
    for (char* s : values) std::free(s);
}

namespace {

// Ends the process when memory runs out, so callers need no null check. The result is released
// with free, not delete.
char* Copy(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (!copy) {
        std::fprintf(stderr, "Cannot allocate space for copy of text element data\n");
        std::exit(1);
    }
    std::memcpy(copy, s, n);
    return copy;
}

bool HasAttribute(const char* mark_text, const char* mark, const char* attribute) {
    char* value = MarkAttributeValue(mark_text, mark, attribute);
    std::free(value);
    return value != nullptr;
}

// The text of `mark_text` after its first n characters (its own attributes).
const char* AfterName(const char* mark_text, std::size_t n) {
    // Clamping n to the length keeps the pointer inside the string when the mark is shorter than
    // its expected name; the result is then the empty tail.
    const std::size_t length = std::strlen(mark_text);
    return mark_text + std::min(n, length);
}

// Fonts the widget left unset stand in as its body font, and a body font left
// unset as a plain built-in one, so that a layout never meets a null font.
class FontFallbacks {
public:
    // The fields are saved before anything is replaced, so the destructor brings back the nulls
    // too. The body font is settled first because the second loop hands it to every other unset
    // field.
    explicit FontFallbacks(HTMLPart* hw) : hw_(hw) {
        // Static, so that a pointer to it taken during a layout stays valid after this object is
        // gone.
        static const HTMLMemoryFont builtin(11, 3, 7);
        for (std::size_t i = 0; i < Fields.size(); ++i) saved_[i] = hw->*Fields[i];
        if (!hw->font) hw->font = &builtin;
        for (auto field : Fields)
            if (!(hw->*field)) hw->*field = hw->font;
    }
    // Also undoes a body font that a preformatted block swapped during the layout.
    ~FontFallbacks() {
        for (std::size_t i = 0; i < Fields.size(); ++i) hw_->*Fields[i] = saved_[i];
    }

private:
    using Field = const HTMLFont* HTMLPart::*;
    // saved_ runs parallel to this table by index, so a font added here needs the size of both
    // arrays raised.
    static constexpr std::array<Field, 18> Fields = {
        &HTMLPart::font,          &HTMLPart::italicFont,
        &HTMLPart::boldFont,      &HTMLPart::fixedFont,
        &HTMLPart::fixedboldFont, &HTMLPart::fixeditalicFont,
        &HTMLPart::header1Font,   &HTMLPart::header2Font,
        &HTMLPart::header3Font,   &HTMLPart::header4Font,
        &HTMLPart::header5Font,   &HTMLPart::header6Font,
        &HTMLPart::addressFont,   &HTMLPart::plainFont,
        &HTMLPart::plainboldFont, &HTMLPart::plainitalicFont,
        &HTMLPart::listingFont,   &HTMLPart::supSubFont,
    };
    HTMLPart* hw_;
    std::array<const HTMLFont*, 18> saved_{};
};

// Which of TITLE, SELECT and TEXTAREA still have an end mark ahead in the list
// being laid out: a start without one ends at the first mark that does not
// belong inside it, so that the rest of the document stays visible.
struct Closers {
    // Null where the list has no end mark of that kind; the slots follow CloserIndex.
    const mark_up* last_end[3] = {nullptr, nullptr, nullptr};
    bool passed[3] = {false, false, false};
};
Closers ListClosers;

int CloserIndex(int type) {
    return type == MarkTitle ? 0 : type == MarkSelect ? 1 : type == MarkTextArea ? 2 : -1;
}

// Keeps the last end mark of each kind, so one lookup tells whether any end is still ahead. It
// starts from a clean record, so an end mark in the footer list does not count for a start in the
// body list.
void FindClosers(const mark_up* list) {
    ListClosers = Closers{};
    for (const mark_up* m = list; m; m = m->next) {
        const int k = CloserIndex(m->type);
        if (k >= 0 && m->end_tag_flag) ListClosers.last_end[k] = m;
    }
}

// Only the last end mark matters: with two SELECT ends in a list, passing the first leaves the
// flag false, and passing the second sets it.
void NoteCloser(const mark_up* m) {
    const int k = CloserIndex(m->type);
    if (k >= 0 && m == ListClosers.last_end[k]) ListClosers.passed[k] = true;
}

// The type must be one of the three that CloserIndex knows, as the result is used as an index
// unchecked and would be -1 for others.
bool EndMarkFollows(int type) {
    const int k = CloserIndex(type);
    return ListClosers.last_end[k] && !ListClosers.passed[k];
}

bool IsPhraseMark(int type);
bool InsideClosedTitle(int type);

// The font and the line height change together; setting s.font alone would leave the line measured
// for the old font.
void SwitchFont(const HTMLFont* font) {
    LayoutState& s = CurrentLayout();
    s.font = font;
    LineHeightOfFont(font);
}

void E1(HTMLPart* hw, int& x, int& y) { EnsureBreak(hw, x, y, 1); }
void E2(HTMLPart* hw, int& x, int& y) { EnsureBreak(hw, x, y, 2); }

// Does nothing unless a preformatted block has put the plain font in place of the body font, so it
// can be called at any point, and twice.
void RestoreBaseFont(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    if (s.saved_base_font) {
        hw->font = s.saved_base_font;
        s.saved_base_font = nullptr;
    }
}

void EndTitle(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    // Inside the HEAD collecting stays on, so that text after the title is still kept off the
    // page.
    if (!s.in_head) s.collecting = 0;
    // A stray end mark stops here and leaves the title already stored untouched.
    if (!s.title_open) return;
    std::free(hw->titleText);
    hw->titleText = s.title_buffer.empty() ? nullptr : Copy(s.title_buffer.c_str());
    s.title_buffer.clear();
    s.title_open = false;
}

// Takes a record left from the previous layout before allocating a new one. A reused record still
// owns its four strings, so they are freed before being overwritten; calloc leaves them null in a
// new one.
FormRecord* NewFormRecord(HTMLPart* hw, const char* mark_text, const char* mark_name) {
    LayoutState& s = CurrentLayout();
    FormRecord* form = s.reusable_forms;
    if (form) {
        s.reusable_forms = form->next;
        std::free(form->action);
        std::free(form->method);
        std::free(form->enctype);
        std::free(form->encentity);
    } else {
        form = static_cast<FormRecord*>(std::calloc(1, sizeof(FormRecord)));
        if (!form) {
            std::fprintf(stderr, "Cannot allocate space for element buffer\n");
            std::exit(1);
        }
    }
    form->widget = hw;
    form->action = MarkAttributeValue(mark_text, mark_name, "ACTION");
    form->method = MarkAttributeValue(mark_text, mark_name, "METHOD");
    form->enctype = MarkAttributeValue(mark_text, mark_name, "ENCTYPE");
    form->encentity = MarkAttributeValue(mark_text, mark_name, "ENCENTITY");
    // The range of a form is kept as values of the control counter: start is the count before its
    // first control, and end stays at -1 until a closing step records the count reached.
    form->start = s.control_counter;
    form->end = -1;
    form->button_pressed = nullptr;
    form->next = nullptr;
    return form;
}

// Needs an open form. Once current_form is null, inputs, selects and textareas are ignored until
// another form starts.
void CloseForm(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    AppendFormRecord(hw, s.current_form);
    s.current_form = nullptr;
}

void LayoutTextAsFlow(HTMLPart* hw, const char* text, int& x, int& y) {
    // The mark lives on the stack for this one call, with the text in its text field. The cast
    // only fits the type of that field.
    mark_up m{MarkText, 0, nullptr, const_cast<char*>(text), nullptr, nullptr};
    LayoutFlowText(hw, &m, x, y, CurrentLayout().width_limit);
}

void PlaceSynthesisedControl(HTMLPart* hw, const std::string& text, int& x, int& y) {
    mark_up m{MarkInput, 0, const_cast<char*>(text.c_str()), nullptr, nullptr, nullptr};
    PlaceFormControl(hw, &m, x, y, CurrentLayout().width_limit);
}

void LayoutIsIndex(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    hw->isIndex = 1;
    // Inside an open form only the flag is set, since a second form cannot be opened there and the
    // form's own controls must stay with it.
    if (s.current_form) return;
    E1(hw, x, y);
    E2(hw, x, y);
    // The form has to be open before the input is placed, and its end is recorded after, so that
    // the range takes in the keyword field.
    s.current_form = NewFormRecord(hw, mark->start, "isindex");
    E1(hw, x, y);
    PlaceRule(hw, x, y, s.width_limit);
    E1(hw, x, y);
    LayoutTextAsFlow(hw, "This is a searchable index.  Enter search keywords: ", x, y);
    PlaceSynthesisedControl(hw, "input SIZE=25 NAME=\"isindex\"", x, y);
    E1(hw, x, y);
    PlaceRule(hw, x, y, s.width_limit);
    E1(hw, x, y);
    E1(hw, x, y);
    s.current_form->end = s.control_counter;
    E2(hw, x, y);
    CloseForm(hw);
}

// The line is broken even for a mark that is otherwise ignored: a start inside an open form, or an
// end without one. Forms do not nest, so the controls of an inner form go to the outer one.
void LayoutForm(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    E1(hw, x, y);
    if (!mark->end_tag_flag) {
        if (s.current_form) return;
        E2(hw, x, y);
        s.current_form = NewFormRecord(hw, mark->start, "form");
    } else if (s.current_form) {
        s.current_form->end = s.control_counter;
        E2(hw, x, y);
        CloseForm(hw);
    }
}

void LayoutInput(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    // Controls outside a form are dropped, because each one needs a form record to belong to.
    if (!s.current_form || mark->end_tag_flag) return;
    char* type = MarkAttributeValue(mark->start, "input", "TYPE");
    if (type && std::strcmp(type, "image") == 0) {
        // Swaps the five letters of the name for img and keeps the attributes: input TYPE=image
        // SRC="a.gif" becomes img TYPE=image SRC="a.gif" ISMAP, which PlaceImage takes like an
        // ordinary image.
        std::string text = "img";
        text += AfterName(mark->start, 5);
        text += " ISMAP";
        mark_up img{MarkImage, 0, text.data(), nullptr, nullptr, nullptr};
        PlaceImage(hw, &img, x, y, s.width_limit);
    } else if (type && std::strcmp(type, "hidden") == 0) {
        // A hidden control is created without being placed, so its number is taken here. The
        // counter goes up first: with 4 controls so far, this one is number 5.
        s.control_counter++;
        CreateFormControl(hw, mark->start, x, y, s.control_counter, s.current_form);
    } else {
        PlaceFormControl(hw, mark, x, y, s.width_limit);
    }
    std::free(type);
}

void EndSelect(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    // Takes the record over and clears the state before the control is placed, so that the select
    // counts as closed and its memory is released on return.
    std::unique_ptr<SelectRecord> select(s.select);
    s.select = nullptr;
    s.collecting = 0;
    // An option has no end mark of its own here, so the last one is still open and would be lost
    // without this.
    if (select->has_text) EndSelectOption(select.get());
    char* options = JoinEscapedList(select->options.data(), static_cast<int>(select->options.size()));
    char* returns = JoinEscapedList(select->returns.data(), static_cast<int>(select->returns.size()));
    char* values = JoinEscapedList(select->values.data(), static_cast<int>(select->values.size()));
    std::string text = "input type=select options=\"";
    text += options ? options : "";
    text += "\" returns=\"";
    text += returns ? returns : "";
    text += "\" value=\"";
    text += values ? values : "";
    text += "\"";
    // Skips the six letters of the name, so select NAME="c" ends up as input type=select, the
    // three joined lists, and then NAME="c".
    text += AfterName(select->mark_text.c_str(), 6);
    std::free(options);
    std::free(returns);
    std::free(values);
    PlaceSynthesisedControl(hw, text, x, y);
}

void LayoutSelect(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    if (!mark->end_tag_flag) {
        // A select inside a select is ignored, and its options join the open one.
        if (!s.current_form || s.select) return;
        s.select = new SelectRecord;
        s.select->widget = hw;
        s.select->mark_text = mark->start;
        // Decided once, at the start mark. Without an end ahead, EndUnclosedCollections closes the
        // select at the first mark that is neither text, comment nor option.
        s.select->ends_implicitly = !EndMarkFollows(MarkSelect);
        s.collecting = 1;
    } else if (s.select) {
        EndSelect(hw, x, y);
    }
}

void LayoutOption(HTMLPart*, mark_up* mark) {
    SelectRecord* select = CurrentLayout().select;
    if (!select) return;
    // A new option ends the one before it; has_text says that an option is open, even if it has
    // collected no text yet.
    if (select->has_text) EndSelectOption(select);
    select->has_text = true;
    select->text.clear();
    select->selected = HasAttribute(mark->start, "option", "SELECTED") ? 1 : 0;
    std::free(select->value);
    select->value = MarkAttributeValue(mark->start, "option", "VALUE");
    // An empty VALUE is treated like a missing one: both leave null, which EndSelectOption passes
    // on to returns.
    if (select->value && !select->value[0]) {
        std::free(select->value);
        select->value = nullptr;
    }
}

void EndTextArea(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    // The formatter's attributes come first, so that the control reads them
    // rather than any of the same name among the mark's own.
    std::string text = "input type=textarea value=\"";
    text += s.textarea_mark;
    text += "\"";
    text += s.textarea_attributes;
    // The state is cleared only after its text has been copied into the string above, and before
    // the control is placed.
    s.textarea_open = false;
    s.textarea_mark.clear();
    s.textarea_attributes.clear();
    s.collecting = 0;
    PlaceSynthesisedControl(hw, text, x, y);
}

void LayoutTextArea(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    if (!mark->end_tag_flag) {
        if (!s.current_form || s.textarea_open) return;
        s.textarea_open = true;
        s.textarea_mark.clear();
        // Skips the eight letters of the name and keeps the attributes, which EndTextArea puts
        // behind the formatter's own.
        s.textarea_attributes = AfterName(mark->start, 8);
        s.textarea_ends_implicitly = !EndMarkFollows(MarkTextArea);
        s.collecting = 1;
    } else if (s.textarea_open) {
        EndTextArea(hw, x, y);
    }
}

// The text ends up between double quotes in a synthesised mark, so it may hold none itself. A
// double quote becomes a bare apostrophe, while a real apostrophe or backslash gets a backslash in
// front, which keeps them apart: it's "ok" turns into it\'s 'ok'.
void EscapeTextAreaText(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' || *p == '\'') {
            out += '\\';
            out += *p;
        } else if (*p == '"') {
            out += '\'';
        } else {
            out += *p;
        }
    }
}

void CollectText(mark_up* mark) {
    LayoutState& s = CurrentLayout();
    if (s.select) {
        // Text between the SELECT mark and its first OPTION belongs to no option and is dropped.
        if (s.select->has_text) s.select->text += mark->text;
    } else if (s.textarea_open) {
        EscapeTextAreaText(s.textarea_mark, mark->text);
    } else {
        // Text in the HEAD outside a title lands here as well, but never becomes one: a TITLE
        // start clears the buffer, and EndTitle returns early when no title is open.
        s.title_buffer += mark->text;
    }
}

// Ends a TITLE, SELECT or TEXTAREA that has no end mark ahead when a mark that
// cannot be inside it arrives.
void EndUnclosedCollections(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    const int type = mark->type;
    if (type == MarkText || type == MarkComment) return;
    // An OPTION continues the select, while a second SELECT start closes the first and, as this
    // runs before the mark itself is handled, then opens its own.
    if (s.select && s.select->ends_implicitly && type != MarkOption) EndSelect(hw, x, y);
    if (s.textarea_open && s.textarea_ends_implicitly) EndTextArea(hw, x, y);
    if (s.title_open && s.title_ends_implicitly && type != MarkTitle && !IsPhraseMark(type)) EndTitle(hw);
}

// Marks of a text's look, which a title may hold without losing its text.
bool IsPhraseMark(int type) {
    switch (type) {
        case MarkAnchor:
        case MarkTypewriter:
        case MarkBold:
        case MarkItalic:
        case MarkEmphasis:
        case MarkStrong:
        case MarkCode:
        case MarkSample:
        case MarkKeyboard:
        case MarkVariable:
        case MarkCitation:
        case MarkStrike:
        case MarkUnderline:
        case MarkSuperscript:
        case MarkSubscript:
            return true;
        default:
            return false;
    }
}

// A mark inside a TITLE whose end mark lies ahead: phrase marks and unknown ones
// (SPAN, FONT) are passed over there and do not end the HEAD around it.
bool InsideClosedTitle(int type) {
    const LayoutState& s = CurrentLayout();
    return s.title_open && !s.title_ends_implicitly && (IsPhraseMark(type) || type == MarkUnknown);
}

void LayoutList(HTMLPart* hw, mark_up* mark, int& x, int& y, int indent) {
    LayoutState& s = CurrentLayout();
    E1(hw, x, y);
    // Only the outermost list gets the larger break around it. With both margins at 20 and an
    // indent of 21, the first list moves to 41 and a nested one to 62; the nested end gives 62 -
    // 21 = 41, above 20, so no larger break, while the outer end gives 20 and gets one.
    const bool outermost =
        s.left_margin <= s.side_margin || (mark->end_tag_flag && s.left_margin - indent <= s.side_margin);
    if (outermost) E2(hw, x, y);
    if (!mark->end_tag_flag) {
        // Kind 3 is numbered and 4 bulleted, with the counter starting at 1 for the first item.
        s.lists.push_back(ListEntry{mark->type == MarkOrderedList ? 3 : 4, 1, 0});
        s.left_margin += indent;
        s.indent_level++;
    } else {
        // The limits here and below absorb stray end marks: the margin never falls below the side
        // margin, the level never below 0, and the bottom list entry stays for items outside any
        // list.
        s.left_margin = std::max(s.left_margin - indent, s.side_margin);
        s.indent_level = std::max(s.indent_level - 1, 0);
        if (s.lists.size() > 1) s.lists.pop_back();
    }
    x = s.left_margin;
}

// The kind on top of dls says where the margin stands: after a term (1) it is at the term, after a
// definition (2) one indent further in. A list nested in a definition thus starts at the margin
// already moved, while one nested in a term needs its own indent.
void LayoutDefinitionList(HTMLPart* hw, mark_up* mark, int& x, int& y, int indent) {
    LayoutState& s = CurrentLayout();
    E1(hw, x, y);
    E2(hw, x, y);
    if (!mark->end_tag_flag) {
        ListEntry entry{1, 0, HasAttribute(mark->start, "dl", "COMPACT") ? 1 : 0};
        if (s.dls.back().kind == 1) s.left_margin += indent;
        s.dls.push_back(entry);
    } else {
        // Closing undoes the moves in reverse: first the indent of this list's last definition,
        // then, after the pop, the one added because the outer list stood at a term.
        if (s.dls.back().kind == 2) s.left_margin = std::max(s.left_margin - indent, s.side_margin);
        if (s.dls.size() > 1) s.dls.pop_back();
        if (s.dls.back().kind == 1) s.left_margin = std::max(s.left_margin - indent, s.side_margin);
    }
    x = s.left_margin;
}

void LayoutTerm(HTMLPart* hw, int& x, int& y, int indent) {
    LayoutState& s = CurrentLayout();
    E1(hw, x, y);
    // Takes back the indent of the definition before it, so terms line up: with a margin of 20 and
    // an indent of 21, the definition is at 41 and the next term at 20 again.
    if (s.dls.back().kind == 2) s.left_margin = std::max(s.left_margin - indent, s.side_margin);
    s.dls.back().kind = 1;
    x = s.left_margin;
}

void LayoutDefinition(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    const int w = hw->font->maxCharWidth();
    ListEntry& top = s.dls.back();
    // In a compact list a short term shares its line with the definition. With a margin of 20 and
    // a character width of 7 that holds while x is below 34; a longer term gets the usual break.
    if (top.compact && top.kind == 1 && x < s.left_margin + 2 * w)
        s.pending_space = 0;
    else
        E1(hw, x, y);
    ListEntry& now = s.dls.back();
    // Moves in only after a term, so a second definition in a row keeps the same margin. The step
    // of 3 * w equals the indent that LayoutTerm and LayoutDefinitionList take off again.
    if (now.kind == 1) s.left_margin += 3 * w;
    now.kind = 2;
    x = s.left_margin;
}

// Picks the bold font of the same family by comparing font pointers, and falls back to the body's
// bold, for instance inside a heading. Bold replaces a slant rather than adding to it: fixed
// italic gives fixed bold.
const HTMLFont* BoldOf(HTMLPart* hw, const HTMLFont* f) {
    if (f == hw->fixedFont || f == hw->fixeditalicFont) return hw->fixedboldFont;
    if (f == hw->plainFont || f == hw->plainitalicFont) return hw->plainboldFont;
    return hw->boldFont;
}

const HTMLFont* ItalicOf(HTMLPart* hw, const HTMLFont* f) {
    if (f == hw->fixedFont || f == hw->fixedboldFont) return hw->fixeditalicFont;
    if (f == hw->plainFont || f == hw->plainboldFont) return hw->plainitalicFont;
    return hw->italicFont;
}

// The anchor's href and NAME are read once here; its elements share them.
void StartAnchor(HTMLPart* hw, mark_up* mark) {
    LayoutState& s = CurrentLayout();
    char* href = hw->anchor_strings->adopt(MarkAttributeValue(mark->start, "a", "href"));
    // An anchor with only a NAME is a target, not a link, and leaves colour and underlines as they
    // are.
    if (href) {
        const bool visited =
            hw->previouslyVisitedTestFunction && hw->previouslyVisitedTestFunction(hw->widget, href) != 0;
        s.fg = visited ? hw->visitedAnchorColor : hw->anchorColor;
        s.underlines = visited ? hw->visitedAnchorUnderlines : hw->anchorUnderlines;
        s.dashed = visited ? hw->dashedVisitedAnchorUnderlines : hw->dashedAnchorUnderlines;
    }
    s.anchor_mark = mark->start;
    s.anchor_href = href;
    s.anchor_name = hw->anchor_strings->adopt(MarkAttributeValue(mark->start, "a", "name"));
    s.anchor_placed = false;
    // Inside underlined text a link keeps at least one solid line, even if the widget asks for
    // none or for dashes.
    if (s.in_underline) {
        s.dashed = 0;
        s.underlines = std::max(s.underlines, 1);
    }
}

void EndPreformatted(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    s.preformatted = 0;
    // Tells the kinds of block apart: PRE starts with 2 and leaves 1 behind, while the others
    // start with 0 and leave 0.
    s.feed_state = s.feed_state == 2 ? 1 : 0;
    E1(hw, x, y);
    // Only PRE swaps the body font, so only its end brings it back.
    if (mark->type == MarkPreformatted) RestoreBaseFont(hw);
    SwitchFont(RestoreFont());
    E2(hw, x, y);
}

// Leaves the new font in the caller's variable instead of switching at once; LayoutMark switches
// at its end, after the breaks have been made in the old font.
void StartPreformatted(HTMLPart* hw, int& x, int& y, int feed, const HTMLFont*& font, const HTMLFont* with) {
    LayoutState& s = CurrentLayout();
    E1(hw, x, y);
    E2(hw, x, y);
    s.preformatted = 1;
    s.feed_state = feed;
    SaveFont(s.font);
    font = with;
}

}  // namespace

void SaveFont(const HTMLFont* font) {
    try {
        CurrentLayout().fonts.push_back(font);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "No memory to expand font stack!\n");
    }
}

// The bottom entry is returned but never removed, so surplus end marks get the document's starting
// font instead of emptying the stack.
const HTMLFont* RestoreFont() {
    std::vector<const HTMLFont*>& fonts = CurrentLayout().fonts;
    if (fonts.size() <= 1) return fonts.front();
    const HTMLFont* font = fonts.back();
    fonts.pop_back();
    return font;
}

// Keeps options and returns the same length, so an index names one option in both. Ownership of
// the value moves to returns, hence the null that follows; a selected option puts a second copy of
// its squeezed text in values.
void EndSelectOption(SelectRecord* select) {
    char* text = Copy(select->text.c_str());
    SqueezeBlanks(text);
    select->options.push_back(text);
    select->returns.push_back(select->value);
    select->value = nullptr;
    if (select->selected == 1) select->values.push_back(Copy(text));
    select->has_text = false;
    select->text.clear();
}

// Takes over the first argument: it is either returned unchanged, when there is nothing to add, or
// freed and replaced. The caller must go on with the result only.
char* AppendTextAreaText(char* textarea_text, const char* text) {
    if (!text || !*text) return textarea_text;
    std::string joined = textarea_text ? textarea_text : "";
    EscapeTextAreaText(joined, text);
    std::free(textarea_text);
    return Copy(joined.c_str());
}

// The position is passed by address because a table can take up several marks and move it ahead.
// The mark read at the top stays the one handled in this call.
void LayoutMark(HTMLPart* hw, mark_up** position, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    mark_up* mark = *position;
    EndUnclosedCollections(hw, mark, x, y);
    const int type = mark->type;
    const bool end = mark->end_tag_flag != 0;
    // A mark that does not belong in a HEAD ends it, so a document without the end mark still
    // shows its body.
    if (s.in_head && !(type == MarkText || type == MarkTitle || type == MarkIsIndex || type == MarkBase ||
                       type == MarkComment || InsideClosedTitle(type))) {
        s.in_head = 0;
        s.collecting = 0;
    }
    if (InsideClosedTitle(type)) return;
    // While a title, select or textarea collects outside the HEAD, other marks have no effect;
    // acting on them would break lines or change fonts for text that is not on the page.
    if (s.collecting && !s.in_head &&
        !(type == MarkText || type == MarkTitle || type == MarkSelect || type == MarkOption ||
          type == MarkTextArea || type == MarkHead))
        return;

    const HTMLFont* font = s.font;
    const int indent = 3 * hw->font->maxCharWidth();
    // These two only change the local font; the switch happens once, after the switch statement.
    auto push = [&](const HTMLFont* f) {
        SaveFont(s.font);
        font = f;
    };
    auto pop = [&] { font = RestoreFont(); };

    switch (type) {
        case MarkText:
            if (s.collecting)
                CollectText(mark);
            else if (s.preformatted)
                LayoutPreformatted(hw, mark, x, y, s.width_limit);
            else
                LayoutFlowText(hw, mark, x, y, s.width_limit);
            break;
        case MarkTitle:
            if (!end) {
                s.collecting = 1;
                s.title_open = true;
                s.title_buffer.clear();
                s.title_ends_implicitly = !EndMarkFollows(MarkTitle);
            } else {
                EndTitle(hw);
            }
            break;
        case MarkHeader1:
        case MarkHeader2:
        case MarkHeader3:
        case MarkHeader4:
        case MarkHeader5:
        case MarkHeader6: {
            E1(hw, x, y);
            if (!end) {
                E2(hw, x, y);
                const HTMLFont* headers[] = {hw->header1Font, hw->header2Font, hw->header3Font,
                                             hw->header4Font, hw->header5Font, hw->header6Font};
                push(headers[type - MarkHeader1]);
            } else {
                // Switches at once, so that the break below the heading is made in the restored
                // font. Copying s.font into the local then keeps the last line from switching
                // back.
                SwitchFont(RestoreFont());
                font = s.font;
                E2(hw, x, y);
            }
            break;
        }
        case MarkAnchor:
            if (!end) {
                StartAnchor(hw, mark);
            } else {
                s.fg = hw->foreground;
                s.underlines = s.in_underline ? 1 : 0;
                s.dashed = 0;
                // An anchor that placed nothing, such as an empty one with a NAME, hands its name
                // on as pending so that the target is not lost.
                if (s.anchor_mark && !s.anchor_placed && s.anchor_name) s.pending_name = s.anchor_name;
                s.anchor_mark = nullptr;
                s.anchor_href = s.anchor_name = nullptr;
            }
            break;
        case MarkParagraph:
            E1(hw, x, y);
            E2(hw, x, y);
            break;
        case MarkAddress:
            E1(hw, x, y);
            if (!end)
                push(hw->addressFont);
            else
                pop();
            break;
        case MarkExample:
        case MarkListing:
        case MarkPreformatted:
            if (end) {
                EndPreformatted(hw, mark, x, y);
                font = s.font;
            } else if (type == MarkPreformatted) {
                E1(hw, x, y);
                E2(hw, x, y);
                s.preformatted = 1;
                s.feed_state = 2;
                // Only the first of nested PRE marks saves the body font; a second would save the
                // plain font and lose the real one.
                if (!s.saved_base_font) {
                    s.saved_base_font = hw->font;
                    hw->font = hw->plainFont;
                }
                push(hw->font);
            } else {
                StartPreformatted(hw, x, y, 0, font, type == MarkExample ? hw->plainFont : hw->listingFont);
            }
            break;
        case MarkPlainText:
            StartPreformatted(hw, x, y, 0, font, hw->plainFont);
            break;
        case MarkUnorderedList:
        case MarkOrderedList:
        case MarkMenu:
        case MarkDirectory:
            LayoutList(hw, mark, x, y, indent);
            break;
        case MarkListItem:
            if (!end) {
                E1(hw, x, y);
                ListEntry& top = s.lists.back();
                // Outside any list the bottom entry has kind 0, so a stray item gets a bullet.
                if (top.kind == 3)
                    PlaceItemNumber(hw, x, y, top.counter++);
                else
                    PlaceBullet(hw, x, y);
            }
            break;
        case MarkDefinitionList:
            LayoutDefinitionList(hw, mark, x, y, indent);
            break;
        case MarkDefinitionTerm:
            LayoutTerm(hw, x, y, indent);
            break;
        case MarkDefinitionData:
            LayoutDefinition(hw, x, y);
            break;
        case MarkBlockquote:
            E1(hw, x, y);
            if (!end) {
                // Quotes do not add up: the side margin is two margin widths at any depth. With a
                // width of 20, both margins go to 40, and the end brings them back to 20.
                s.side_margin = 2 * hw->marginWidth;
                s.left_margin = std::max(s.left_margin, s.side_margin);
                E2(hw, x, y);
                x = std::max(x, s.left_margin);
            } else {
                s.side_margin = hw->marginWidth;
                // Moves back only if no list has pushed the margin further in; a list still open
                // at 61 keeps its place.
                if (s.left_margin <= 2 * hw->marginWidth) s.left_margin = hw->marginWidth;
                E2(hw, x, y);
                x = std::min(x, s.left_margin);
            }
            break;
        case MarkIsIndex:
            LayoutIsIndex(hw, mark, x, y);
            break;
        case MarkImage:
        case MarkFigure:
            PlaceImage(hw, mark, x, y, s.width_limit);
            break;
        case MarkTypewriter:
        case MarkCode:
        case MarkSample:
        case MarkKeyboard:
            if (!end)
                push(hw->fixedFont);
            else
                pop();
            break;
        case MarkBold:
        case MarkStrong:
            if (!end)
                push(BoldOf(hw, s.font));
            else
                pop();
            break;
        case MarkItalic:
        case MarkEmphasis:
        case MarkVariable:
        case MarkCitation:
            if (!end)
                push(ItalicOf(hw, s.font));
            else
                pop();
            break;
        case MarkStrike:
            s.strikeout = end ? 0 : 1;
            break;
        case MarkInput:
            LayoutInput(hw, mark, x, y);
            break;
        case MarkForm:
            LayoutForm(hw, mark, x, y);
            break;
        case MarkSelect:
            LayoutSelect(hw, mark, x, y);
            break;
        case MarkOption:
            LayoutOption(hw, mark);
            break;
        case MarkTextArea:
            LayoutTextArea(hw, mark, x, y);
            break;
        case MarkRule:
            E1(hw, x, y);
            PlaceRule(hw, x, y, s.width_limit);
            E1(hw, x, y);
            break;
        case MarkBreak:
            BreakLine(hw, x, y);
            break;
        case MarkTable:
            PlaceTable(hw, position, x, y, s.width_limit);
            break;
        case MarkSuperscript:
        case MarkSubscript: {
            int& depth = type == MarkSuperscript ? s.sup_depth : s.sub_depth;
            const int other = type == MarkSuperscript ? s.sub_depth : s.sup_depth;
            if (!end) {
                // Superscript and subscript share one font change. In a SUB inside a SUP, the SUP
                // pushes and the SUB does not; the SUB's end finds the SUP still open, and only
                // the SUP's end pops.
                if (++depth == 1 && other == 0) {
                    s.shift_font = s.font;
                    push(hw->supSubFont);
                }
            } else if (depth > 0) {
                if (--depth == 0 && other == 0) pop();
            }
            break;
        }
        case MarkHead:
            s.in_head = end ? 0 : 1;
            s.collecting = end ? 0 : 1;
            break;
        case MarkUnderline:
            s.underlines = end ? 0 : 1;
            s.in_underline = end ? 0 : 1;
            break;
        case MarkBody:
            if (!end) {
                s.in_head = 0;
                s.collecting = 0;
            }
            break;
        default:
            break;
    }
    if (font != s.font) SwitchFont(font);
}

void LayoutMarkList(HTMLPart* hw, mark_up* list, int& x, int& y) {
    FindClosers(list);
    for (mark_up* m = list; m;) {
        // Comes before the mark is handled, so that an end mark no longer counts as lying ahead
        // when it is reached.
        NoteCloser(m);
        mark_up* before = m;
        LayoutMark(hw, &m, x, y);
        if (!m) break;
        // After a jump the marks passed over, up to and including the one now reached, are noted
        // too; otherwise an end mark inside a table would still seem to lie ahead.
        if (m != before)
            for (mark_up* k = before->next; k && k != m->next; k = k->next) NoteCloser(k);
        m = m->next;
    }
}

namespace {

void ResetLayout(HTMLPart* hw, int width) {
    LayoutState& s = CurrentLayout();
    s.font = hw->font;
    s.saved_base_font = nullptr;
    s.fg = hw->foreground;
    s.bg = hw->background;
    s.width_limit = width;
    s.widest_line = width;
    s.element_counter = 0;
    s.control_counter = 0;
    s.line_number = 1;
    LineHeightOfFont(hw->font);
    s.descent = 0;
    s.baseline = -100;
    s.left_margin = hw->marginWidth;
    s.side_margin = hw->marginWidth;
    s.collecting = s.preformatted = s.feed_state = s.pending_space = 0;
    s.dashed = s.strikeout = s.underlines = s.column = s.indent_level = 0;
    s.last_element = nullptr;
    s.anchor_mark = nullptr;
    s.anchor_href = s.anchor_name = s.pending_name = nullptr;
    s.anchor_placed = false;
    s.title_open = false;
    s.title_ends_implicitly = false;
    s.title_buffer.clear();
    s.textarea_ends_implicitly = false;
    s.textarea_open = false;
    s.textarea_mark.clear();
    s.textarea_attributes.clear();
    s.current_form = nullptr;
    delete s.select;
    s.select = nullptr;
    s.sup_depth = s.sub_depth = 0;
    s.shift_font = nullptr;
    s.in_head = s.in_underline = 0;
    // The three stacks start with one entry each, which the code above never pops, so back() and
    // front() can be used without a check.
    s.lists.assign(1, ListEntry{0, 0, 0});
    s.dls.assign(1, ListEntry{0, 0, 0});
    s.fonts.assign(1, hw->font);
    // The records of the last layout become the supply for NewFormRecord, and the widget's own
    // list starts empty; what is not reused is freed in FinishOpenThings.
    s.reusable_forms = hw->form_records;
    hw->form_records = nullptr;
    s.run.clear();
    s.piece.clear();
    s.run_start_x = 0;
    s.control_cursor = s.control_tail = nullptr;
    s.control_max_id = 0;
    // Finds the highest id among the controls that earlier layouts left with the widget, or 0 if
    // there are none.
    for (FormControl* c = hw->form_controls; c; c = c->next)
        s.control_max_id = std::max(s.control_max_id, c->id);
    s.form_tail = nullptr;
}

// What is still open when the document ends: a title takes what it collected,
// a form still gathers the document's last controls (its records are what the
// controls hold), and unfinished selects and textareas are dropped.
void FinishOpenThings(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    if (s.title_open) EndTitle(hw);
    s.collecting = 0;
    delete s.select;
    s.select = nullptr;
    s.textarea_open = false;
    s.textarea_mark.clear();
    s.textarea_attributes.clear();
    if (s.current_form) CloseForm(hw);
    FreeFormRecords(s.reusable_forms);
    s.reusable_forms = nullptr;
}

}  // namespace

// Returns the height and may raise width: widest_line starts at the given width, and its value is
// passed back when a line has changed it.
int LayoutDocument(HTMLPart* hw, int& width) {
    FontFallbacks fallbacks(hw);
    LayoutState& s = CurrentLayout();
    // The old elements point into the old store until they are filled again or
    // cut off below.
    std::unique_ptr<HTMLStringStore> old_strings(hw->anchor_strings);
    hw->anchor_strings = new HTMLStringStore;
    ResetLayout(hw, width);
    hw->isIndex = 0;
    std::free(hw->titleText);
    hw->titleText = nullptr;
    hw->select_start = hw->select_end = nullptr;
    hw->new_start = hw->new_end = nullptr;

    LineHeightOfFont(hw->font);
    s.font = hw->font;
    int x = hw->marginWidth;
    int y = hw->marginHeight;
    if (hw->header_objects) {
        LayoutMarkList(hw, hw->header_objects, x, y);
        // A PRE left open in the header would otherwise make the plain font the body font of the
        // document.
        RestoreBaseFont(hw);
        SwitchFont(hw->font);
        E1(hw, x, y);
    }
    LayoutMarkList(hw, hw->html_objects, x, y);
    if (hw->footer_objects) {
        RestoreBaseFont(hw);
        SwitchFont(hw->font);
        // Keeps a PRE or PLAINTEXT left open in the body from turning the footer into preformatted
        // text.
        s.preformatted = s.feed_state = s.pending_space = 0;
        E1(hw, x, y);
        LayoutMarkList(hw, hw->footer_objects, x, y);
    }
    // Ends the last line before the height and the line count are taken from y and line_number.
    E1(hw, x, y);
    RestoreBaseFont(hw);
    FinishOpenThings(hw);

    // The elements of the previous layout are filled again in order, so those after the last one
    // used are stale and are freed. If nothing was placed, the whole old list goes.
    if (s.last_element) {
        FreeLayoutElements(s.last_element->next);
        s.last_element->next = nullptr;
    } else {
        FreeLayoutElements(hw->elements);
        hw->elements = nullptr;
    }
    const int height = y + hw->marginHeight;
    hw->line_count = s.line_number;
    std::free(hw->line_index);
    hw->line_index = BuildLineIndex(hw->elements, hw->line_count);
    // CurrentLayout takes no widget, so the state must not keep pointers into this one, whose
    // elements and strings can be gone by the next layout.
    s.last_element = nullptr;
    s.anchor_mark = nullptr;
    s.anchor_href = s.anchor_name = s.pending_name = nullptr;
    s.current_form = nullptr;
    s.control_cursor = s.control_tail = nullptr;
    s.control_max_id = INT_MAX;
    s.form_tail = nullptr;
    if (s.widest_line != width) width = s.widest_line;
    return height;
}
