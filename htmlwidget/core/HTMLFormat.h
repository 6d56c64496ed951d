// Document formatting: the header, body and footer mark-up lists are laid out
// mark by mark into the part's element list for a given width.
#pragma once

#include "htmlwidget/core/HTMLInstance.h"

#include <string>
#include <vector>

// A SELECT whose options are being collected.
struct SelectRecord {
    HTMLPart* widget;
    std::string mark_text;  // the SELECT mark's start text
    int selected = -1;      // SELECTED of the open option; -1 before the first
    char* value = nullptr;  // VALUE of the open option
    bool has_text = false;  // an option is open
    std::string text;       // text of the open option
    std::vector<char*> returns;
    std::vector<char*> options;
    std::vector<char*> values;     // texts of selected options
    bool ends_implicitly = false;  // no SELECT end mark follows
    ~SelectRecord();
};

// Lays the part's mark-up lists out; `width` in: the width available, out:
// the widest line when that is greater. Returns the document height.
int LayoutDocument(HTMLPart* hw, int& width);
void LayoutMarkList(HTMLPart* hw, mark_up* list, int& x, int& y);
void LayoutMark(HTMLPart* hw, mark_up** position, int& x, int& y);

void SaveFont(const HTMLFont* font);
const HTMLFont* RestoreFont();
void EndSelectOption(SelectRecord* select);
// Appends `text` to a TEXTAREA value being synthesised (a heap string, which
// this frees), escaped so that the control reads it back unchanged; returns
// the new heap string.
char* AppendTextAreaText(char* textarea_text, const char* text);
