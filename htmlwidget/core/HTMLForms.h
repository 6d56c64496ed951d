// Form-control records and the escaped lists that carry several strings in one
// attribute value of a synthesised mark. The Motif side of a control is made by
// the widget through the part's `make_form_control`; without it a control is
// a record with no toolkit widget and no size.
#pragma once

#include "htmlwidget/core/HTMLInstance.h"

enum FormControlType {
    ControlText = 0,
    ControlCheckbox = 1,
    ControlRadio = 2,
    ControlPushButton = 3,
    ControlPassword = 4,
    ControlOptionMenu = 5,
    ControlMultiLineText = 6,
    ControlList = 7,
    ControlJot = 8,
    ControlHidden = 9,
};

struct ControlShape;

struct FormControl {
    Widget widget;  // outermost toolkit widget; null for hidden fields
    int type;       // FormControlType
    int id;         // sequence number in the document, from 1
    int x, y;       // document position last given
    int width, height;
    char* name;
    char* value;  // for an option menu the toolkit makes it the selected button
    char* password;
    char** returns;  // {label, return value} pairs ended by a null label
    unsigned char checked;
    unsigned char mapped;
    FormControl* next;
    // How to make the widget of a control that gets one only when it comes into
    // view (the widget's, shared by the controls of one look); null otherwise.
    const ControlShape* shape;
    // What the user made of a control whose widget is not there (never made, or
    // gone out of view): the text of a text field, "1" or "0" for a toggle; null
    // while it is as the document gave it.
    char* state;
};

// The control numbered `id`: the one already in the part's list (moved to
// x, y), else a new one made through the part's maker; hidden fields never
// reach the maker.
FormControl* CreateFormControl(HTMLPart* hw, const char* mark_text, int x, int y, int id, FormRecord* form);
FormControl* AppendFormControl(HTMLPart* hw, FormRecord* form, Widget widget, int type, int id, int x, int y,
                               int width, int height, char* name, char* value, char** returns, int checked);
// A control record made from the mark alone, with no toolkit widget and no size.
FormControl* AppendMarkControl(HTMLPart* hw, const char* mark_text, int id, int x, int y, FormRecord* form);
int RadioGroupHasChecked(HTMLPart* hw, FormRecord* form, const char* name);
// The first font of a control's text (null for hidden fields or without one).
const HTMLFont* FormControlFont(HTMLPart* hw, FormControl* control);
// The type a TYPE attribute value names (caseless; anything else is text).
int FormControlTypeOfName(const char* type);
// Frees a control list and its records' strings (not their toolkit widgets).
void FreeFormControls(FormControl* controls);

char* JoinEscapedList(char** strings, int count);
char** SplitEscapedList(const char* text, int* count);
void UnescapeValue(char* text);
char* UnescapeItem(char* text);
void FreeStringArray(char** array, int count);
char** BuildOptionReturns(char** labels, char** returns, int count);
// Frees what BuildOptionReturns made (null: nothing).
void FreeOptionReturns(char** pairs);
const char* OptionReturnValue(const char* label, char** pairs);
