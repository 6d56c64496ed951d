/*
 * Walks a document's marks in order and turns them into elements placed by one pen. LayoutDocument
 * resets the shared layout state, lays out the header, body and footer lists, then drops what is
 * left over from the layout before. For each mark, LayoutMark first ends a collection that cannot
 * go on, then filters the mark, acts on its type and last switches font. Text inside TITLE, SELECT
 * and TEXTAREA is gathered in the state instead of being placed, and the latter two become a
 * made-up INPUT mark when they end. Almost everything here works through CurrentLayout(), so
 * ResetLayout must have run first.
 */
#include "htmlwidget/core/HTMLFormat.h"

#include "htmlwidget/core/HTMLFlow.h"
#include "htmlwidget/core/HTMLFont.h"
#include "htmlwidget/core/HTMLForms.h"
#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLMemory.h"
#include "htmlwidget/core/HTMLMemoryFont.h"
#include "htmlwidget/core/HTMLParse.h"
#include "htmlwidget/core/HTMLTables.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The record owns every string in its three lists. `returns` holds null for an option without a
// VALUE, which free accepts.
SelectRecord::~SelectRecord() {
    std::free(value);
    for (char* s : returns) std::free(s);
    for (char* s : options) std::free(s);
    for (char* s : values) std::free(s);
}

namespace {

// The title and the option texts belong to the layout.
constexpr const char* kTextMessage = "Cannot allocate space for copy of text element data\n";

// Only whether a value came back counts; the copy made by the attribute reader is freed here.
bool HasAttribute(const char* mark_text, const char* mark, const char* attribute) {
    char* value = MarkAttributeValue(mark_text, mark, attribute);
    std::free(value);
    return value != nullptr;
}

// The text of `mark_text` after its first n characters (its own attributes).
const char* AfterName(const char* mark_text, std::size_t n) {
    // The count is held to the text's length, so a mark shorter than its name gives an empty
    // string and not a pointer past the end. With n = 6, "select NAME=c" gives " NAME=c".
    const std::size_t length = std::strlen(mark_text);
    return mark_text + std::min(n, length);
}

// Fonts the widget left unset stand in as its body font, and a body font left
// unset as a plain built-in one, so that a layout never meets a null font.
class FontFallbacks {
public:
    // The fields are saved before any is filled in, so that the destructor can put the nulls back.
    // hw->font has to be settled before the loop, because the other unset fonts copy it. The
    // built-in font is static, so a pointer to it outlives this object.
    explicit FontFallbacks(HTMLPart* hw) : hw_(hw) {
        static const HTMLMemoryFont builtin(11, 3, 7);
        for (int i = 0; i < HTMLPartFontCount; ++i) saved_[i] = hw->*HTMLPartFonts[i];
        if (!hw->font) hw->font = &builtin;
        for (auto field : HTMLPartFonts)
            if (!(hw->*field)) hw->*field = hw->font;
    }
    ~FontFallbacks() {
        for (int i = 0; i < HTMLPartFontCount; ++i) hw_->*HTMLPartFonts[i] = saved_[i];
    }

private:
    HTMLPart* hw_;
    std::array<const HTMLFont*, HTMLPartFontCount> saved_{};
};

// Which of TITLE, SELECT and TEXTAREA still have an end mark ahead in the list
// being laid out: a start without one ends at the first mark that does not
// belong inside it, so that the rest of the document stays visible. The list is
// searched ahead only when a start asks, and from where the last search
// stopped, so that the marks are read once however many starts ask.
struct Closers {
    const mark_up* at = nullptr;                               // the mark being laid out
    const mark_up* next_end[3] = {nullptr, nullptr, nullptr};  // the next end mark of each, or null
    bool searched[3] = {false, false, false};                  // next_end holds the answer from `at` on
};
// One search state for the list being walked. LayoutMarkList starts it afresh, so an end mark in
// the footer does not close a start in the body.
Closers ListClosers;

// Gives -1 for other types. EndMarkFollows uses the result as an array index without a test, so it
// may be asked only about these three.
int CloserIndex(int type) {
    return type == MarkTitle ? 0 : type == MarkSelect ? 1 : type == MarkTextArea ? 2 : -1;
}

void FindClosers(const mark_up* list) {
    ListClosers = Closers{};
    ListClosers.at = list;
}

// The walk has come to `m`: an end mark passed is no longer ahead.
void NoteCloser(const mark_up* m) {
    ListClosers.at = m;
    const int k = CloserIndex(m->type);
    // Only passing the very mark that was found makes the answer stale. An answer of null stays
    // good to the end of the list, since going forward cannot bring up a new end mark.
    if (k >= 0 && m == ListClosers.next_end[k]) ListClosers.searched[k] = false;
}

// Must be asked while the start is the mark noted by NoteCloser. With three SELECT starts and no
// end mark, the first call reads to the end of the list and stores null, and the other two answer
// from that without reading a mark.
bool EndMarkFollows(int type) {
    const int k = CloserIndex(type);
    Closers& c = ListClosers;
    if (!c.searched[k]) {
        // None was looked for yet, or the one found was passed: search from
        // here. Each search ends at the end mark that the next one starts after.
        const mark_up* found = nullptr;
        for (const mark_up* m = c.at; m; m = m->next())
            if (m->end_tag_flag && CloserIndex(m->type) == k) {
                found = m;
                break;
            }
        c.next_end[k] = found;
        c.searched[k] = true;
    }
    return c.next_end[k] != nullptr;
}

bool IsPhraseMark(int type);
bool InsideClosedTitle(int type);

// The font and the line height derived from it change together; setting s.font alone would leave
// the line measured for the old font.
void SwitchFont(const HTMLFont* font) {
    LayoutState& s = CurrentLayout();
    s.font = font;
    LineHeightOfFont(font);
}

// The two breaks marks ask for: the current line ended, and a blank line after it.
void EnsureLineBreak(HTMLPart* hw, int& x, int& y) { EnsureBreak(hw, x, y, 1); }
void EnsureBlankLine(HTMLPart* hw, int& x, int& y) { EnsureBreak(hw, x, y, 2); }

// PRE puts the plain font in hw->font and keeps the old one in saved_base_font. Null there means
// nothing was replaced, so calling this again does nothing.
void RestoreBaseFont(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    if (s.saved_base_font) {
        hw->font = s.saved_base_font;
        s.saved_base_font = nullptr;
    }
}

void EndTitle(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    // HEAD collects text on its own account, so collecting goes on after a title inside it and
    // stops only for a title outside.
    if (!s.in_head) s.collecting = 0;
    if (!s.title_open) return;
    std::free(hw->titleText);
    // The title is the part's own heap copy. A title that collected nothing leaves titleText null,
    // not an empty string.
    hw->titleText = s.title_buffer.empty() ? nullptr : HTMLCopyOrExit(s.title_buffer.c_str(), kTextMessage);
    s.title_buffer.clear();
    s.title_open = false;
}

// Takes the next record of the layout before, if one is left, so that a form met again in the same
// order keeps its address. The old strings are freed before the new ones replace them. The caller
// owns the record until CloseForm hands it to the part.
FormRecord* NewFormRecord(HTMLPart* hw, const char* mark_text, const char* mark_name) {
    LayoutState& s = CurrentLayout();
    FormRecord* form = s.reusable_forms;
    if (form) {
        // The record is unlinked first, since its `next` is cleared below and the rest of the
        // reusable list would be lost.
        s.reusable_forms = form->next;
        std::free(form->action);
        std::free(form->method);
        std::free(form->enctype);
        std::free(form->encentity);
    } else {
        form = static_cast<FormRecord*>(
            HTMLZeroAllocOrExit(1, sizeof(FormRecord), "Cannot allocate space for element buffer\n"));
    }
    form->widget = hw;
    form->action = MarkAttributeValue(mark_text, mark_name, "ACTION");
    form->method = MarkAttributeValue(mark_text, mark_name, "METHOD");
    form->enctype = MarkAttributeValue(mark_text, mark_name, "ENCTYPE");
    form->encentity = MarkAttributeValue(mark_text, mark_name, "ENCENTITY");
    // The form's controls are those numbered after `start`. With 4 controls already made, start is
    // 4 and a hidden control that comes first in the form is number 5. `end` stays -1 until the
    // form's end is met.
    form->start = s.control_counter;
    form->end = -1;
    form->button_pressed = nullptr;
    form->next = nullptr;
    return form;
}

// Needs an open form. Clearing current_form is what lets the next FORM mark begin another. A form
// cut short by the document's end goes in with its end still at -1.
void CloseForm(HTMLPart* hw) {
    LayoutState& s = CurrentLayout();
    AppendFormRecord(hw, s.current_form);
    s.current_form = nullptr;
}

void LayoutTextAsFlow(HTMLPart* hw, const char* text, int& x, int& y) {
    // This mark lives only for the call, hence the false for text_kept: no element may point into
    // its text. The cast only fits the field's type.
    mark_up m{MarkText, 0, {const_cast<char*>(text)}};
    LayoutFlowText(hw, &m, x, y, CurrentLayout().width_limit, false);
}

// The control is described in the syntax of an INPUT mark, so that made-up controls take the same
// path as real ones. `text` has to live only until the call returns.
void PlaceSynthesisedControl(HTMLPart* hw, const std::string& text, int& x, int& y) {
    mark_up m{MarkInput, 0, {const_cast<char*>(text.c_str())}};
    PlaceFormControl(hw, &m, x, y, CurrentLayout().width_limit);
}

// Builds a small form of its own: a prompt and one text field between two rules.
void LayoutIsIndex(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    hw->isIndex = 1;
    // Forms do not nest, so inside an open form the mark only sets isIndex and places nothing.
    if (s.current_form) return;
    EnsureLineBreak(hw, x, y);
    EnsureBlankLine(hw, x, y);
    s.current_form = NewFormRecord(hw, mark->start(), "isindex");
    EnsureLineBreak(hw, x, y);
    PlaceRule(hw, x, y, s.width_limit);
    EnsureLineBreak(hw, x, y);
    LayoutTextAsFlow(hw, "This is a searchable index.  Enter search keywords: ", x, y);
    PlaceSynthesisedControl(hw, "input SIZE=25 NAME=\"isindex\"", x, y);
    EnsureLineBreak(hw, x, y);
    PlaceRule(hw, x, y, s.width_limit);
    EnsureLineBreak(hw, x, y);
    EnsureLineBreak(hw, x, y);
    // The end is noted after the field was placed, so that the field's number falls inside the
    // form, and before CloseForm lets go of the record.
    s.current_form->end = s.control_counter;
    EnsureBlankLine(hw, x, y);
    CloseForm(hw);
}

// Both kinds of mark end the line first. A start inside an open form does no more than that, and
// its controls go on belonging to the outer form; an end with no form open likewise only breaks
// the line.
void LayoutForm(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    EnsureLineBreak(hw, x, y);
    if (!mark->end_tag_flag) {
        if (s.current_form) return;
        EnsureBlankLine(hw, x, y);
        s.current_form = NewFormRecord(hw, mark->start(), "form");
    } else if (s.current_form) {
        s.current_form->end = s.control_counter;
        EnsureBlankLine(hw, x, y);
        CloseForm(hw);
    }
}

void LayoutInput(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    // Controls exist only inside a form; an INPUT elsewhere leaves nothing on the page.
    if (!s.current_form || mark->end_tag_flag) return;
    char* type = MarkAttributeValue(mark->start(), "input", "TYPE");
    if (type && std::strcmp(type, "image") == 0) {
        // An image button is laid out as an image: "input type=image SRC=a" loses its first 5
        // characters and becomes "img type=image SRC=a ISMAP".
        std::string text = "img";
        text += AfterName(mark->start(), 5);
        text += " ISMAP";
        mark_up img{MarkImage, 0, {text.data()}};
        PlaceImage(hw, &img, x, y, s.width_limit);
    } else if (type && std::strcmp(type, "hidden") == 0) {
        // A hidden control takes a number like the others, so that it counts within its form's
        // start and end, but the pen does not move for it here.
        s.control_counter++;
        CreateFormControl(hw, mark->start(), x, y, s.control_counter, s.current_form);
    } else {
        PlaceFormControl(hw, mark, x, y, s.width_limit);
    }
    std::free(type);
}

// Turns the gathered options into one INPUT mark and places it. Needs an open select. The state is
// cleared before the control is placed, and the record itself is freed on return.
void EndSelect(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    std::unique_ptr<SelectRecord> select(s.select);
    s.select = nullptr;
    s.collecting = 0;
    // An option is closed by whatever comes after it, so the last one is still open here and would
    // be lost without this.
    if (select->has_text) EndSelectOption(select.get());
    char* options = JoinEscapedList(select->options.data(), static_cast<int>(select->options.size()));
    char* returns = JoinEscapedList(select->returns.data(), static_cast<int>(select->returns.size()));
    char* values = JoinEscapedList(select->values.data(), static_cast<int>(select->values.size()));
    std::string text = "input type=select options=\"";
    // A joined list may come back null and then counts as empty, since adding a null pointer to a
    // string is undefined.
    text += options ? options : "";
    text += "\" returns=\"";
    text += returns ? returns : "";
    text += "\" value=\"";
    text += values ? values : "";
    text += "\"";
    // The mark's own attributes follow the made-up ones: "select NAME=c" gives input type=select
    // options="..." returns="..." value="..." NAME=c.
    text += AfterName(select->mark_text.c_str(), 6);
    std::free(options);
    std::free(returns);
    std::free(values);
    PlaceSynthesisedControl(hw, text, x, y);
}

void LayoutSelect(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    if (!mark->end_tag_flag) {
        // Ignored outside a form and inside another SELECT; the open one goes on collecting.
        if (!s.current_form || s.select) return;
        s.select = new SelectRecord;
        s.select->widget = hw;
        s.select->mark_text = mark->start();
        // Settled at the start: with no end mark ahead, EndUnclosedCollections closes the list at
        // the first mark other than an option, text or comment.
        s.select->ends_implicitly = !EndMarkFollows(MarkSelect);
        s.collecting = 1;
    } else if (s.select) {
        EndSelect(hw, x, y);
    }
}

void LayoutOption(HTMLPart*, mark_up* mark) {
    SelectRecord* select = CurrentLayout().select;
    if (!select) return;
    // A new option closes the one before, and has to do so before the text, selected flag and
    // value below are overwritten.
    if (select->has_text) EndSelectOption(select);
    select->has_text = true;
    select->text.clear();
    select->selected = HasAttribute(mark->start(), "option", "SELECTED") ? 1 : 0;
    std::free(select->value);
    select->value = MarkAttributeValue(mark->start(), "option", "VALUE");
    // An empty VALUE is treated like none at all, so null is what goes into `returns` for it.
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
    // The state is emptied only after its strings have been copied into `text`.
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
        // The attributes are kept from the start mark because the control is made only at the end.
        // Dropping the 8 characters of "textarea" leaves, say, " NAME=t ROWS=4".
        s.textarea_attributes = AfterName(mark->start(), 8);
        s.textarea_ends_implicitly = !EndMarkFollows(MarkTextArea);
        s.collecting = 1;
    } else if (s.textarea_open) {
        EndTextArea(hw, x, y);
    }
}

// Makes text fit between double quotes in a way that can be undone. A double quote becomes a bare
// single quote, and a real single quote or backslash gets a backslash before it: say "it's"
// becomes say 'it\'s'.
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
        // Text between SELECT and its first OPTION belongs to no option and is dropped.
        if (s.select->has_text) s.select->text += mark->text();
    } else if (s.textarea_open) {
        EscapeTextAreaText(s.textarea_mark, mark->text());
    } else {
        // Text in HEAD outside a title lands here too. It does not reach titleText, because a
        // TITLE start empties the buffer and EndTitle reads it only while a title is open.
        s.title_buffer += mark->text();
    }
}

// Ends a TITLE, SELECT or TEXTAREA that has no end mark ahead when a mark that
// cannot be inside it arrives.
void EndUnclosedCollections(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    const int type = mark->type;
    if (type == MarkText || type == MarkComment) return;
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
    EnsureLineBreak(hw, x, y);
    // A list is outermost if the margin is at the side margin before its start or will be there
    // after its end. With a side margin of 10 and an indent of 21, the starts see 10 and 31 and
    // the ends 52 and 31, so only the first start and the last end get a blank line.
    const bool outermost =
        s.left_margin <= s.side_margin || (mark->end_tag_flag && s.left_margin - indent <= s.side_margin);
    if (outermost) EnsureBlankLine(hw, x, y);
    if (!mark->end_tag_flag) {
        // Kind 3 is numbered and 4 bulleted, as LayoutListItem reads them; the counter starts at
        // 1.
        s.lists.push_back(ListEntry{mark->type == MarkOrderedList ? 3 : 4, 1, 0});
        s.left_margin += indent;
        s.indent_level++;
    } else {
        // The limits absorb end marks without a start: the margin does not pass the side margin,
        // the level does not go below 0, and the bottom entry of the stack stays, so back() has an
        // entry to return.
        s.left_margin = std::max(s.left_margin - indent, s.side_margin);
        s.indent_level = std::max(s.indent_level - 1, 0);
        if (s.lists.size() > 1) s.lists.pop_back();
    }
    x = s.left_margin;
}

// The entry's kind tells what came last in the list: 1 for the start or a term, 2 for a
// definition, whose text is indented. The bottom entry starts as 0, outside any list.
void LayoutDefinitionList(HTMLPart* hw, mark_up* mark, int& x, int& y, int indent) {
    LayoutState& s = CurrentLayout();
    EnsureLineBreak(hw, x, y);
    EnsureBlankLine(hw, x, y);
    if (!mark->end_tag_flag) {
        ListEntry entry{1, 0, HasAttribute(mark->start(), "dl", "COMPACT") ? 1 : 0};
        // A list inside a term needs an indent of its own; inside a definition the margin has
        // already moved.
        if (s.dls.back().kind == 1) s.left_margin += indent;
        s.dls.push_back(entry);
    } else {
        // First the indent of a last definition is undone, then, once the entry is gone, the one
        // the start added if the list sat in a term. With margin 10 and indent 21, a list nested
        // in a definition goes 10, 31, 52 and its two ends give 31 and 10.
        if (s.dls.back().kind == 2) s.left_margin = std::max(s.left_margin - indent, s.side_margin);
        if (s.dls.size() > 1) s.dls.pop_back();
        if (s.dls.back().kind == 1) s.left_margin = std::max(s.left_margin - indent, s.side_margin);
    }
    x = s.left_margin;
}

void LayoutTerm(HTMLPart* hw, int& x, int& y, int indent) {
    LayoutState& s = CurrentLayout();
    EnsureLineBreak(hw, x, y);
    // A term after a definition goes back to the outer margin. Setting the kind to 1 then lets the
    // next definition indent again.
    if (s.dls.back().kind == 2) s.left_margin = std::max(s.left_margin - indent, s.side_margin);
    s.dls.back().kind = 1;
    x = s.left_margin;
}

void LayoutDefinition(HTMLPart* hw, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    const int w = hw->font->maxCharWidth();
    ListEntry& top = s.dls.back();
    // In a compact list a short term shares its line with the definition. With margin 10 and a
    // character width of 7, a pen at 20 is under 24 and stays on the line, and the definition
    // starts at 10 + 21 = 31. The pending space is dropped because the pen jumps to that column.
    if (top.compact && top.kind == 1 && x < s.left_margin + 2 * w)
        s.pending_space = 0;
    else
        EnsureLineBreak(hw, x, y);
    ListEntry& now = s.dls.back();
    // Only the first definition after a term indents; a second one in a row keeps the same margin.
    if (now.kind == 1) s.left_margin += 3 * w;
    now.kind = 2;
    x = s.left_margin;
}

// Keeps the family but not the slant: bold inside fixed italic gives fixed bold. Fonts are
// compared by address, and the fixed ones are tested first, so they win if two fields share one
// font. ItalicOf works the same way.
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

// The anchor's href and NAME are read once here; its elements share them. A
// layout of the same marks again takes them from the layout before when the
// mark's text is the same, in the order the anchors come.
void StartAnchor(HTMLPart* hw, mark_up* mark) {
    LayoutState& s = CurrentLayout();
    HTMLStringStore* strings = hw->layout_strings;
    const char* text = mark->start();
    const HTMLStringStore::Anchor* before =
        s.previous_strings ? s.previous_strings->anchor(s.anchor_cursor) : nullptr;
    char* href;
    char* name;
    if (text && before && before->mark_text == text) {
        // The strings are copied into the new store because the old store is freed when this
        // layout returns. The cursor moves on only after a match.
        href = before->href ? strings->copy(before->href, std::strlen(before->href)) : nullptr;
        const char* before_name = s.previous_strings->anchorName(s.anchor_cursor);
        name = before_name ? strings->copy(before_name, std::strlen(before_name)) : nullptr;
        s.anchor_cursor++;
    } else {
        href = strings->adopt(MarkAttributeValue(text, "a", "href"));
        name = strings->adopt(MarkAttributeValue(text, "a", "name"));
    }
    const std::uint32_t name_number = strings->noteAnchor(text, href, name);
    // An anchor with only a name keeps the colour and underlines of the text around it. Without a
    // test function links count as not visited.
    if (href) {
        const bool visited =
            hw->previouslyVisitedTestFunction && hw->previouslyVisitedTestFunction(hw->widget, href) != 0;
        s.fg = visited ? hw->visitedAnchorColor : hw->anchorColor;
        s.underlines = visited ? hw->visitedAnchorUnderlines : hw->anchorUnderlines;
        s.dashed = visited ? hw->dashedVisitedAnchorUnderlines : hw->dashedAnchorUnderlines;
    }
    s.anchor_mark = mark->start();
    s.anchor_href = href;
    s.anchor_name = name_number;
    s.anchor_placed = false;
    // Inside U the anchor must not lose the underline around it: a style of 0 lines is raised to
    // 1, 2 stays 2, and dashes become solid.
    if (s.in_underline) {
        s.dashed = 0;
        s.underlines = std::max(s.underlines, 1);
    }
}

void EndPreformatted(HTMLPart* hw, mark_up* mark, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    s.preformatted = 0;
    s.feed_state = s.feed_state == 2 ? 1 : 0;
    // The last line is ended while the preformatted font is still current, and the blank line
    // comes after the switch, so it has the height of the surrounding font.
    EnsureLineBreak(hw, x, y);
    // Only PRE replaced hw->font; the other preformatted marks leave it alone.
    if (mark->type == MarkPreformatted) RestoreBaseFont(hw);
    SwitchFont(RestoreFont());
    EnsureBlankLine(hw, x, y);
}

void StartPreformatted(HTMLPart* hw, int& x, int& y, int feed, const HTMLFont*& font, const HTMLFont* with) {
    LayoutState& s = CurrentLayout();
    EnsureLineBreak(hw, x, y);
    EnsureBlankLine(hw, x, y);
    s.preformatted = 1;
    s.feed_state = feed;
    SaveFont(s.font);
    // `font` is the action's pending font. LayoutMark makes it current afterwards, so the breaks
    // above are still made in the old one.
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

// The bottom entry, put there by ResetLayout, is returned but not removed. End marks without a
// start therefore get the base font, and the stack does not run empty.
const HTMLFont* RestoreFont() {
    std::vector<const HTMLFont*>& fonts = CurrentLayout().fonts;
    if (fonts.size() <= 1) return fonts.front();
    const HTMLFont* font = fonts.back();
    fonts.pop_back();
    return font;
}

// Moves the open option into the lists. `options` and `returns` grow together, so the same index
// in both means the same option; `values` holds the texts of the selected ones only.
void EndSelectOption(SelectRecord* select) {
    char* text = HTMLCopyOrExit(select->text.c_str(), kTextMessage);
    SqueezeBlanks(text);
    select->options.push_back(text);
    // Ownership passes to the list, so `value` is cleared to keep the destructor from freeing it
    // twice.
    select->returns.push_back(select->value);
    select->value = nullptr;
    // A second copy, because each list frees its own strings; it is made after the blanks are
    // squeezed so that it equals the option's text.
    if (select->selected == 1) select->values.push_back(HTMLCopyOrExit(text, kTextMessage));
    select->has_text = false;
    select->text.clear();
}

// Takes over textarea_text, which may be null, and frees it, so the caller must go on with the
// returned pointer. With nothing to add, the same pointer comes back.
char* AppendTextAreaText(char* textarea_text, const char* text) {
    if (!text || !*text) return textarea_text;
    std::string joined = textarea_text ? textarea_text : "";
    EscapeTextAreaText(joined, text);
    std::free(textarea_text);
    return HTMLCopyOrExit(joined.c_str(), kTextMessage);
}

namespace {

// One mark being laid out: the pen, and the font the mark leaves current. A push
// saves the current font and makes another the new one; a pop takes the saved
// one back. The new font becomes current when the mark's action is done.
struct MarkAction {
    HTMLPart* hw;
    mark_up** position;
    int& x;
    int& y;
    const HTMLFont* font;
    mark_up* mark() const { return *position; }
    bool end() const { return mark()->end_tag_flag != 0; }
    // Only the pending font changes here; s.font stays as it was until LayoutMark switches.
    void push(const HTMLFont* f) {
        SaveFont(CurrentLayout().font);
        font = f;
    }
    void pop() { font = RestoreFont(); }
    // A push at a start mark, a pop at its end.
    void pushOrPop(const HTMLFont* f) {
        if (end())
            pop();
        else
            push(f);
    }
    void lineBreak() { EnsureLineBreak(hw, x, y); }
    void blankLine() { EnsureBlankLine(hw, x, y); }
};

// The two filters before any action: inside HEAD a mark that does not belong
// there ends it; while text is collected (a title, SELECT or TEXTAREA outside
// HEAD) only the marks that take part in collecting act. True when the mark is
// passed over.
bool PassesOver(const mark_up* mark) {
    LayoutState& s = CurrentLayout();
    const int type = mark->type;
    // A P inside HEAD, for example, ends both the head and its collecting, and is then laid out as
    // usual because the tests below no longer hold.
    if (s.in_head && !(type == MarkText || type == MarkTitle || type == MarkIsIndex || type == MarkBase ||
                       type == MarkComment || InsideClosedTitle(type))) {
        s.in_head = 0;
        s.collecting = 0;
    }
    if (InsideClosedTitle(type)) return true;
    return s.collecting && !s.in_head &&
           !(type == MarkText || type == MarkTitle || type == MarkSelect || type == MarkOption ||
             type == MarkTextArea || type == MarkHead);
}

void LayoutTextMark(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    // Collecting is tested first, so text of a head, title or control is not placed even inside
    // PRE.
    if (s.collecting)
        CollectText(a.mark());
    else if (s.preformatted)
        LayoutPreformatted(a.hw, a.mark(), a.x, a.y, s.width_limit, true);
    else
        LayoutFlowText(a.hw, a.mark(), a.x, a.y, s.width_limit, true);
}

void LayoutTitleMark(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    if (a.end()) {
        EndTitle(a.hw);
        return;
    }
    s.collecting = 1;
    s.title_open = true;
    // A second start while a title is open drops what was collected so far.
    s.title_buffer.clear();
    s.title_ends_implicitly = !EndMarkFollows(MarkTitle);
}

void LayoutHeading(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    a.lineBreak();
    if (!a.end()) {
        // The blank line is made before the push, so it has the height of the text above and not
        // of the heading.
        a.blankLine();
        const HTMLFont* headers[] = {a.hw->header1Font, a.hw->header2Font, a.hw->header3Font,
                                     a.hw->header4Font, a.hw->header5Font, a.hw->header6Font};
        // Relies on the six header types being consecutive: H3 is 2 past MarkHeader1 and picks
        // header3Font.
        a.push(headers[a.mark()->type - MarkHeader1]);
    } else {
        SwitchFont(RestoreFont());  // the blank line after a heading is in the font around it
        // The pending font is brought into line with the switch just made; otherwise LayoutMark
        // would go back to the heading's font.
        a.font = s.font;
        a.blankLine();
    }
}

void LayoutAnchorMark(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    if (!a.end()) {
        StartAnchor(a.hw, a.mark());
        return;
    }
    s.fg = a.hw->foreground;
    // Underlining falls back to what U asked for, so a link inside U does not end it.
    s.underlines = s.in_underline ? 1 : 0;
    s.dashed = 0;
    // An anchor such as <a name=x></a> placed no element that could carry its name, so the name is
    // kept in pending_name when the anchor is cleared.
    if (s.anchor_mark && !s.anchor_placed && s.anchor_name) s.pending_name = s.anchor_name;
    s.anchor_mark = nullptr;
    s.anchor_href = nullptr;
    s.anchor_name = 0;
}

void LayoutPreformattedMark(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    HTMLPart* hw = a.hw;
    const int type = a.mark()->type;
    if (a.end()) {
        EndPreformatted(hw, a.mark(), a.x, a.y);
        a.font = s.font;
    } else if (type == MarkPreformatted) {
        a.lineBreak();
        a.blankLine();
        s.preformatted = 1;
        s.feed_state = 2;
        // Saved only once: a PRE inside a PRE would otherwise record the plain font as the base
        // font. Meanwhile list indents, which are measured in hw->font, follow the plain font.
        if (!s.saved_base_font) {
            s.saved_base_font = hw->font;
            hw->font = hw->plainFont;
        }
        a.push(hw->font);
    } else {
        StartPreformatted(hw, a.x, a.y, 0, a.font, type == MarkExample ? hw->plainFont : hw->listingFont);
    }
}

void LayoutListItem(MarkAction& a) {
    if (a.end()) return;
    a.lineBreak();
    // The innermost list decides. Outside any list this is the bottom entry, of kind 0, and the
    // item gets a bullet.
    ListEntry& top = CurrentLayout().lists.back();
    if (top.kind == 3)
        PlaceItemNumber(a.hw, a.x, a.y, top.counter++);
    else
        PlaceBullet(a.hw, a.x, a.y);
}

void LayoutBlockquote(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    const int margin = a.hw->marginWidth;
    a.lineBreak();
    if (!a.end()) {
        // Set, not added, so a quote inside a quote is no deeper. With a margin of 8 the side
        // margin becomes 16 and a left margin of 8 becomes 16, while a list already at 29 stays
        // there.
        s.side_margin = 2 * margin;
        s.left_margin = std::max(s.left_margin, s.side_margin);
        a.blankLine();
        a.x = std::max(a.x, s.left_margin);
    } else {
        s.side_margin = margin;
        // Only a margin that the quote itself set goes back: 16 returns to 8, but 29, inside a
        // list, is left alone.
        if (s.left_margin <= 2 * margin) s.left_margin = margin;
        a.blankLine();
        a.x = std::min(a.x, s.left_margin);
    }
}

// SUP and SUB: the outermost of either switches to the shift font; nested ones
// only deepen the shift.
void LayoutShift(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    const bool sup = a.mark()->type == MarkSuperscript;
    int& depth = sup ? s.sup_depth : s.sub_depth;
    const int other = sup ? s.sub_depth : s.sup_depth;
    if (!a.end()) {
        // The font is pushed and popped once for the whole nest, whichever mark closes last. In
        // SUP SUB /SUP /SUB the push comes at SUP and the pop at /SUB, the first point where both
        // depths are 0.
        if (++depth == 1 && other == 0) {
            s.shift_font = s.font;
            a.push(a.hw->supSubFont);
        }
    } else if (depth > 0) {
        if (--depth == 0 && other == 0) a.pop();
    }
}

// HEAD, BODY, U and STRIKE only set the state.
void LayoutStateMark(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    const bool end = a.end();
    switch (a.mark()->type) {
        case MarkHead:
            // HEAD turns collecting on so that its loose text is not placed on the page.
            s.in_head = end ? 0 : 1;
            s.collecting = end ? 0 : 1;
            break;
        case MarkBody:
            if (!end) s.in_head = s.collecting = 0;
            break;
        case MarkUnderline:
            s.underlines = end ? 0 : 1;
            s.in_underline = end ? 0 : 1;
            break;
        case MarkStrike:
            s.strikeout = end ? 0 : 1;
            break;
        default:
            break;
    }
}

// The marks of a text's look and of forms and blocks, by type.
void ActOnMark(MarkAction& a) {
    LayoutState& s = CurrentLayout();
    HTMLPart* hw = a.hw;
    mark_up* mark = a.mark();
    switch (mark->type) {
        case MarkText:
            LayoutTextMark(a);
            break;
        case MarkTitle:
            LayoutTitleMark(a);
            break;
        case MarkHeader1:
        case MarkHeader2:
        case MarkHeader3:
        case MarkHeader4:
        case MarkHeader5:
        case MarkHeader6:
            LayoutHeading(a);
            break;
        case MarkAnchor:
            LayoutAnchorMark(a);
            break;
        case MarkParagraph:
            a.lineBreak();
            a.blankLine();
            break;
        case MarkAddress:
            a.lineBreak();
            a.pushOrPop(hw->addressFont);
            break;
        case MarkExample:
        case MarkListing:
        case MarkPreformatted:
            LayoutPreformattedMark(a);
            break;
        case MarkPlainText:
            StartPreformatted(hw, a.x, a.y, 0, a.font, hw->plainFont);
            break;
        case MarkUnorderedList:
        case MarkOrderedList:
        case MarkMenu:
        case MarkDirectory:
            // The indent is three widest characters, 21 at a width of 7. It is measured in
            // hw->font and not in the current font, so bold text or a heading inside the list does
            // not make its end undo a different amount.
            LayoutList(hw, mark, a.x, a.y, 3 * hw->font->maxCharWidth());
            break;
        case MarkListItem:
            LayoutListItem(a);
            break;
        case MarkDefinitionList:
            LayoutDefinitionList(hw, mark, a.x, a.y, 3 * hw->font->maxCharWidth());
            break;
        case MarkDefinitionTerm:
            LayoutTerm(hw, a.x, a.y, 3 * hw->font->maxCharWidth());
            break;
        case MarkDefinitionData:
            LayoutDefinition(hw, a.x, a.y);
            break;
        case MarkBlockquote:
            LayoutBlockquote(a);
            break;
        case MarkIsIndex:
            LayoutIsIndex(hw, mark, a.x, a.y);
            break;
        case MarkImage:
        case MarkFigure:
            PlaceImage(hw, mark, a.x, a.y, s.width_limit);
            break;
        case MarkTypewriter:
        case MarkCode:
        case MarkSample:
        case MarkKeyboard:
            a.pushOrPop(hw->fixedFont);
            break;
        case MarkBold:
        case MarkStrong:
            a.pushOrPop(BoldOf(hw, s.font));
            break;
        case MarkItalic:
        case MarkEmphasis:
        case MarkVariable:
        case MarkCitation:
            a.pushOrPop(ItalicOf(hw, s.font));
            break;
        case MarkInput:
            LayoutInput(hw, mark, a.x, a.y);
            break;
        case MarkForm:
            LayoutForm(hw, mark, a.x, a.y);
            break;
        case MarkSelect:
            LayoutSelect(hw, mark, a.x, a.y);
            break;
        case MarkOption:
            LayoutOption(hw, mark);
            break;
        case MarkTextArea:
            LayoutTextArea(hw, mark, a.x, a.y);
            break;
        case MarkRule:
            a.lineBreak();
            PlaceRule(hw, a.x, a.y, s.width_limit);
            a.lineBreak();
            break;
        case MarkBreak:
            BreakLine(hw, a.x, a.y);
            break;
        case MarkTable:
            // Gets the position itself, not just the mark, because a table consumes the marks
            // after it and moves the walk on.
            PlaceTable(hw, a.position, a.x, a.y, s.width_limit);
            break;
        case MarkSuperscript:
        case MarkSubscript:
            LayoutShift(a);
            break;
        case MarkHead:
        case MarkBody:
        case MarkUnderline:
        case MarkStrike:
            LayoutStateMark(a);
            break;
        default:  // BASE, table parts, comments and unknown marks do nothing here
            break;
    }
}

}  // namespace

// The order matters: ending a collection clears `collecting`, and only then can PassesOver let
// this same mark through. *position may point to a later mark on return.
void LayoutMark(HTMLPart* hw, mark_up** position, int& x, int& y) {
    LayoutState& s = CurrentLayout();
    EndUnclosedCollections(hw, *position, x, y);
    if (PassesOver(*position)) return;
    // The pending font starts as the current one, so a mark that does not touch it causes no
    // switch. An action that calls SwitchFont itself has to update it as well.
    MarkAction action{hw, position, x, y, s.font};
    ActOnMark(action);
    if (action.font != s.font) SwitchFont(action.font);
}

void LayoutMarkList(HTMLPart* hw, mark_up* list, int& x, int& y) {
    FindClosers(list);
    // The records and texts of the marks lie wherever the parser put them: a
    // few marks ahead of the one being laid out, their records and texts are
    // asked for, so that the walk does not wait on memory at every mark.
    constexpr int kAhead = 8;
    const mark_up* ahead = list;
    for (int i = 0; i < kAhead && ahead; ++i) ahead = ahead->next();
    for (mark_up* m = list; m;) {
        if (ahead) {
            __builtin_prefetch(ahead->text() ? ahead->text() : ahead->start());
            ahead = ahead->next();
        }
        NoteCloser(m);
        mark_up* before = m;
        LayoutMark(hw, &m, x, y);
        // A table that ran to the end of the list leaves no mark to go on from.
        if (!m) break;
        if (m != before) {
            // The marks a table consumed, up to and including the one it stopped at, are noted
            // too. Otherwise an end mark among them would still count as lying ahead.
            for (mark_up* k = before->next(); k && k != m->next(); k = k->next()) NoteCloser(k);
            ahead = m->next();  // a table moved on: look ahead from where it stopped
            for (int i = 0; i < kAhead && ahead; ++i) ahead = ahead->next();
        }
        m = m->next();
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
    // Starts at the width asked for; LayoutDocument reports any other final value back to its
    // caller.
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
    s.line_shift = 0;
    s.last_element = nullptr;
    s.anchor_mark = nullptr;
    s.anchor_href = nullptr;
    s.anchor_name = s.pending_name = 0;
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
    // Each of the three stacks starts with one entry that is not popped, so code here can call
    // back() without testing for an empty stack.
    s.lists.assign(1, ListEntry{0, 0, 0});
    s.dls.assign(1, ListEntry{0, 0, 0});
    s.fonts.assign(1, hw->font);
    // The forms of the layout before move from the part to the reuse list. NewFormRecord draws
    // from it, and FinishOpenThings frees what is left.
    s.reusable_forms = hw->form_records;
    hw->form_records = nullptr;
    s.run.clear();
    s.run_source = nullptr;
    s.piece.clear();
    s.run_start_x = 0;
    s.control_cursor = s.control_tail = nullptr;
    s.control_max_id = 0;
    for (FormControl* c = hw->form_controls; c; c = c->next)
        s.control_max_id = std::max(s.control_max_id, c->id);
    s.form_tail = nullptr;
}

// The tables of the previous layout that its elements still hold are taken
// from them, for this layout to keep where their marks have not changed.
void TakeOverTables(HTMLStringStore* previous) {
    LayoutState& s = CurrentLayout();
    s.reusable_tables.clear();
    if (!previous) return;
    for (const HTMLStringStore::PlacedTable& placed : previous->tables()) {
        // A table that its element no longer holds is not ours to take, and one without a source
        // mark could not be found again.
        if (placed.element->table != placed.table || !placed.table->source_mark) continue;
        // The element lets go first, so that only the map, or the call below, can free the table.
        placed.element->table = nullptr;
        try {
            // A second table for the same mark is not inserted, and neither is one for which
            // memory ran out; both fall through and are freed.
            if (s.reusable_tables.emplace(placed.table->source_mark, placed.table).second) continue;
        } catch (const std::bad_alloc&) {
        }
        FreeLayoutTable(placed.table);
    }
}

void FreeUnusedTables() {
    LayoutState& s = CurrentLayout();
    // Whatever is still in the map was not claimed by this layout. A table that was claimed must
    // have been taken out of the map by now, or it would be freed while in use.
    for (auto& kept : s.reusable_tables) FreeLayoutTable(kept.second);
    s.reusable_tables.clear();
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
    // Comes after the last form was closed, when no further record can be reused.
    FreeFormRecords(s.reusable_forms);
    s.reusable_forms = nullptr;
}

}  // namespace

// Returns the height and may change `width` to that of the widest line. The fallbacks come first
// because ResetLayout already reads hw->font.
int LayoutDocument(HTMLPart* hw, int& width) {
    FontFallbacks fallbacks(hw);
    LayoutState& s = CurrentLayout();
    // The old elements point into the old store until they are filled again or
    // cut off below.
    std::unique_ptr<HTMLStringStore> old_strings(hw->layout_strings);
    hw->layout_strings = new HTMLStringStore;
    hw->layout_strings->marks_generation = MarkListGeneration();
    ResetLayout(hw, width);
    // Anchors are taken from the layout before only when its marks are these.
    const bool same_marks = old_strings && old_strings->marks_generation == MarkListGeneration();
    s.previous_strings = same_marks ? old_strings.get() : nullptr;
    s.anchor_cursor = 0;
    TakeOverTables(old_strings.get());
    hw->isIndex = 0;
    std::free(hw->titleText);
    hw->titleText = nullptr;
    // These refer to elements of the old layout, which are about to be filled anew or freed.
    hw->select_start = hw->select_end = nullptr;
    hw->new_start = hw->new_end = nullptr;

    LineHeightOfFont(hw->font);
    s.font = hw->font;
    int x = hw->marginWidth;
    int y = hw->marginHeight;
    if (hw->header_objects) {
        LayoutMarkList(hw, hw->header_objects, x, y);
        // A PRE left open in the header must not give the body its font, so base and current font
        // are put back before the line is ended.
        RestoreBaseFont(hw);
        SwitchFont(hw->font);
        EnsureLineBreak(hw, x, y);
    }
    LayoutMarkList(hw, hw->html_objects, x, y);
    if (hw->footer_objects) {
        RestoreBaseFont(hw);
        SwitchFont(hw->font);
        // Likewise the footer does not continue preformatted text that the body left open.
        s.preformatted = s.feed_state = s.pending_space = 0;
        EnsureLineBreak(hw, x, y);
        LayoutMarkList(hw, hw->footer_objects, x, y);
    }
    EnsureLineBreak(hw, x, y);
    ApplyLineShift();
    RestoreBaseFont(hw);
    FinishOpenThings(hw);
    FreeUnusedTables();

    // Elements are filled again in place, so those after the last one used are left from a longer
    // layout. If 50 were there and 30 are used now, the 31st onward is freed and the list cut.
    // With no element placed, the whole list goes.
    if (s.last_element) {
        FreeLayoutElements(s.last_element->next);
        s.last_element->next = nullptr;
    } else {
        FreeLayoutElements(hw->elements);
        hw->elements = nullptr;
    }
    // The pen is at the top of the line after the last break, so adding the margin once more gives
    // the bottom the same space as the top.
    const int height = y + hw->marginHeight;
    hw->line_count = s.line_number;
    std::free(hw->line_index);
    hw->line_index = TakeLineIndex(hw->line_count);
    // The state outlives this call, but the marks and the old string store need not, so no pointer
    // to them is left behind.
    s.last_element = nullptr;
    s.anchor_mark = nullptr;
    s.anchor_href = nullptr;
    s.anchor_name = s.pending_name = 0;
    s.previous_strings = nullptr;
    s.current_form = nullptr;
    s.control_cursor = s.control_tail = nullptr;
    s.control_max_id = INT_MAX;
    s.form_tail = nullptr;
    if (s.widest_line != width) width = s.widest_line;
    return height;
}
