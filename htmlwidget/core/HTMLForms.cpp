/*
 * Makes and frees the control records of a document and packs several strings into one escaped
 * attribute value. CreateFormControl first looks for a record with the wanted number, so a
 * repeated layout reuses it; otherwise the part's maker or AppendMarkControl makes one.
 * AppendFormControl links new records into the part's list. The cursor, tail and highest number in
 * CurrentLayout() speed up lookup and append, so whatever changes the list has to keep them in
 * step.
 */
#include "htmlwidget/core/HTMLForms.h"

#include "htmlwidget/core/HTMLMemory.h"

#include "htmlwidget/core/HTMLImages.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/core/HTMLParse.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kControlMessage = "Cannot allocate space for form control data\n";

struct TypeName {
    const char* name;
    int type;
};

// In the order in which TYPE values are tried.
const TypeName ControlTypeNames[] = {
    {"checkbox", ControlCheckbox}, {"hidden", ControlHidden},
    {"radio", ControlRadio},       {"submit", ControlPushButton},
    {"reset", ControlPushButton},  {"button", ControlPushButton},
    {"jot", ControlJot},           {"select", ControlOptionMenu},
    {"password", ControlPassword}, {"textarea", ControlMultiLineText},
};

// The value a control starts with, from its mark's attributes.
char* InitialValue(const char* mark_text, const char* type_name, int type) {
    char* value = MarkAttributeValue(mark_text, "input", "value");
    switch (type) {
        case ControlHidden:
            return value ? value : HTMLCopyOrReport("", kControlMessage);
        case ControlCheckbox:
        case ControlRadio:
            return value ? value : HTMLCopyOrReport("on", kControlMessage);
        case ControlPushButton:
            // An empty VALUE counts as missing, so a submit button with one still reads "Submit
            // Query". TYPE button has no fallback and keeps its empty or null value.
            if (!value || !value[0]) {
                const char* fallback = NoCaseEqual(type_name, "submit")  ? "Submit Query"
                                       : NoCaseEqual(type_name, "reset") ? "Reset"
                                                                         : nullptr;
                if (fallback) {
                    std::free(value);
                    return HTMLCopyOrReport(fallback, kControlMessage);
                }
            }
            return value;
        case ControlMultiLineText:
            UnescapeValue(value);
            return value;
        default:
            return value;
    }
}

}  // namespace

int FormControlTypeOfName(const char* type) {
    if (!type) return ControlText;
    for (const TypeName& t : ControlTypeNames)
        if (NoCaseEqual(type, t.name)) return t.type;
    return ControlText;
}

namespace {

// The control numbered `id`. A layout asks for the numbers in document order,
// so the search starts after the control found last.
FormControl* FindControl(HTMLPart* hw, int id) {
    LayoutState& s = CurrentLayout();
    if (s.control_cursor && s.control_cursor->id == id) return s.control_cursor;
    // A number above the highest one appended cannot be in the list, so a first layout, which asks
    // for rising numbers, skips the scan.
    if (id > s.control_max_id) return nullptr;
    FormControl* from = s.control_cursor ? s.control_cursor->next : nullptr;
    for (FormControl* c = from; c; c = c->next)
        if (c->id == id) return s.control_cursor = c;
    // Wraps round to the records before the starting point. When the cursor is unset or on the
    // last record, from is null and this loop covers the whole list.
    for (FormControl* c = hw->form_controls; c && c != from; c = c->next)
        if (c->id == id) return s.control_cursor = c;
    return nullptr;
}

}  // namespace

FormControl* CreateFormControl(HTMLPart* hw, const char* mark_text, int x, int y, int id, FormRecord* form) {
    // Only the position changes on a repeated layout; value, checked state and widget stay as they
    // are.
    if (FormControl* c = FindControl(hw, id)) {
        c->x = x;
        c->y = y;
        return c;
    }
    if (hw->make_form_control) {
        char* type_name = MarkAttributeValue(mark_text, "input", "type");
        const int type = FormControlTypeOfName(type_name);
        std::free(type_name);
        // The maker's record is handed on as it is; linking it into the list is left to the maker.
        if (type != ControlHidden) return hw->make_form_control(hw, mark_text, x, y, id, form);
    }
    return AppendMarkControl(hw, mark_text, id, x, y, form);
}

FormControl* AppendMarkControl(HTMLPart* hw, const char* mark_text, int id, int x, int y, FormRecord* form) {
    char* type_name = MarkAttributeValue(mark_text, "input", "type");
    const int type = FormControlTypeOfName(type_name);
    char* name = MarkAttributeValue(mark_text, "input", "name");
    char* value = InitialValue(mark_text, type_name, type);
    int checked = 0;
    if (type == ControlCheckbox || type == ControlRadio) {
        char* attr = MarkAttributeValue(mark_text, "input", "checked");
        checked = attr != nullptr;
        std::free(attr);
        // The first checked radio button of a group wins: a later one with the same name in the
        // form starts unchecked.
        if (checked && type == ControlRadio && RadioGroupHasChecked(hw, form, name)) checked = 0;
    }
    std::free(type_name);
    return AppendFormControl(hw, form, nullptr, type, id, x, y, 0, 0, name, value, nullptr, checked);
}

// Takes ownership of name and value even on failure, when it frees both and returns null, so
// callers must not free them afterwards.
FormControl* AppendFormControl(HTMLPart* hw, FormRecord*, Widget widget, int type, int id, int x, int y,
                               int width, int height, char* name, char* value, char** returns, int checked) {
    auto* control = static_cast<FormControl*>(HTMLZeroAllocOrReport(1, sizeof(FormControl), kControlMessage));
    if (!control) {
        std::free(name);
        std::free(value);
        return nullptr;
    }
    control->widget = widget;
    control->type = type;
    control->id = id;
    control->x = x;
    control->y = y;
    control->width = width;
    control->height = height;
    control->name = name;
    control->value = value;
    control->returns = returns;
    control->checked = checked ? 1 : 0;
    if (type == ControlPassword && value) control->password = HTMLCopyOrReport(value, kControlMessage);
    LayoutState& s = CurrentLayout();
    // Appends at the remembered tail in one step while nothing follows it; otherwise the walk
    // starts at the head of the part's list.
    FormControl** link = s.control_tail && !s.control_tail->next ? &s.control_tail->next : &hw->form_controls;
    while (*link) link = &(*link)->next;
    *link = control;
    s.control_tail = s.control_cursor = control;
    if (s.control_max_id < id) s.control_max_id = id;
    return control;
}

int RadioGroupHasChecked(HTMLPart* hw, FormRecord* form, const char* name) {
    if (!name) return 0;
    // A form's controls are numbered after its start: with start 4, control 5 and later ones
    // count. Without a form the bound is 0, so controls are considered from the first.
    const int start = form ? form->start : 0;
    for (FormControl* c = hw->form_controls; c; c = c->next)
        if (c->id > start && c->type == ControlRadio && c->checked && c->name &&
            std::strcmp(c->name, name) == 0)
            return 1;
    return 0;
}

const HTMLFont* FormControlFont(HTMLPart* hw, FormControl* control) {
    if (!control || control->type == ControlHidden || !hw->form_control_font) return nullptr;
    return hw->form_control_font(hw, control);
}

void FreeFormControls(FormControl* controls) {
    while (controls) {
        FormControl* next = controls->next;
        std::free(controls->name);
        std::free(controls->state);
        // The value of an option menu with a widget is a toolkit button, not a heap string, and
        // must not go to free.
        if (!(controls->type == ControlOptionMenu && controls->widget)) std::free(controls->value);
        if (controls->password) {
            // A typed password does not outlive its control.
            explicit_bzero(controls->password, std::strlen(controls->password));
            std::free(controls->password);
        }
        FreeOptionReturns(controls->returns);
        std::free(controls);
        controls = next;
    }
}

// Puts a backslash before a backslash, comma or single quote and writes a double quote as a bare
// single quote, so the result can stand inside a double-quoted attribute. The strings a,b and "x"
// become a\,b,'x'. A null string yields an empty item, which keeps later items in their places.
char* JoinEscapedList(char** strings, int count) {
    std::string joined;
    for (int i = 0; i < count; ++i) {
        if (i) joined += ',';
        for (const char* s = strings ? strings[i] : nullptr; s && *s; ++s) {
            if (*s == '\\' || *s == ',' || *s == '\'') {
                joined += '\\';
                joined += *s;
            } else if (*s == '"') {
                joined += '\'';
            } else {
                joined += *s;
            }
        }
    }
    return HTMLCopyOrReport(joined, kControlMessage);
}

// Decodes one item in place up to the first unescaped comma and returns the start of the next
// item, or null after the last. From a\,b,c it leaves a,b and returns c. Decoding never lengthens
// the text, so writing cannot overtake reading.
char* UnescapeItem(char* text) {
    char* w = text;
    char* r = text;
    while (*r && *r != ',') {
        if (*r == '\\' && r[1]) {
            *w++ = r[1];
            r += 2;
        } else if (*r == '\\') {
            // A lone backslash at the end of the text is dropped.
            ++r;
        } else {
            *w++ = *r == '\'' ? '"' : *r;
            ++r;
        }
    }
    // Must be read before the terminator is written: without escapes w equals r, and the
    // terminator would overwrite the comma.
    char* rest = *r == ',' ? r + 1 : nullptr;
    *w = '\0';
    return rest;
}

// Decodes like UnescapeItem, but commas are ordinary characters here and do not end the value.
void UnescapeValue(char* text) {
    if (!text || !*text) return;
    char* w = text;
    for (char* r = text; *r; ++r) {
        if (*r == '\\') {
            if (!r[1]) break;
            *w++ = *++r;
        } else {
            *w++ = *r == '\'' ? '"' : *r;
        }
    }
    *w = '\0';
}

char** SplitEscapedList(const char* text, int* count) {
    *count = 0;
    // Empty text means zero items, not one empty item.
    if (!text || !*text) return nullptr;
    char* work = HTMLCopyOrReport(text, kControlMessage);
    if (!work) return nullptr;
    // Counts commas by the same rule UnescapeItem splits by, so the array fits: a\,b,c gives 2
    // items, and "a," also gives 2, the second one empty.
    int items = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' && p[1])
            ++p;
        else if (*p == ',')
            ++items;
    }
    auto** array = static_cast<char**>(HTMLZeroAllocOrReport(items, sizeof(char*), kControlMessage));
    if (!array) {
        std::free(work);
        return nullptr;
    }
    char* item = work;
    int n = 0;
    while (item && n < items) {
        char* rest = UnescapeItem(item);
        array[n++] = HTMLCopyOrReport(item, kControlMessage);
        item = rest;
    }
    std::free(work);
    *count = n;
    return array;
}

void FreeStringArray(char** array, int count) {
    if (!array) return;
    for (int i = 0; i < count; ++i) std::free(array[i]);
    std::free(array);
}

void FreeOptionReturns(char** pairs) {
    if (!pairs) return;
    for (char** p = pairs; *p; p += 2) {
        std::free(p[0]);
        std::free(p[1]);
    }
    std::free(pairs);
}

// Keeps only options with a non-empty return value. Labels A and B with returns null and 2 give B,
// 2, null; A needs no pair because OptionReturnValue falls back to the label.
char** BuildOptionReturns(char** labels, char** returns, int count) {
    int pairs = 0;
    for (int i = 0; i < count; ++i)
        if (returns && returns[i] && returns[i][0]) ++pairs;
    if (!pairs) return nullptr;
    // The extra slot stays zero and ends the list.
    auto** array = static_cast<char**>(HTMLZeroAllocOrReport(2 * pairs + 1, sizeof(char*), kControlMessage));
    if (!array) return nullptr;
    int k = 0;
    for (int i = 0; i < count; ++i) {
        // returns cannot be null here, since the count above would then have been 0.
        if (!(returns[i] && returns[i][0])) continue;
        array[k++] = HTMLCopyOrReport(labels[i] ? labels[i] : "", kControlMessage);
        array[k++] = HTMLCopyOrReport(returns[i], kControlMessage);
    }
    return array;
}

// The result is borrowed, either label itself or a string inside pairs, so it must not be freed.
// With repeated labels the first pair wins.
const char* OptionReturnValue(const char* label, char** pairs) {
    if (!pairs || !label) return label;
    for (char** p = pairs; *p; p += 2)
        if (std::strcmp(*p, label) == 0) return p[1];
    return label;
}
