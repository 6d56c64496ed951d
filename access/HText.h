// The application's growable text buffer. Every document the access library
// loads for display ends in one: the presenters, the HTML structured stream, the
// directory listings and the file writer make a buffer, append to it and leave it
// as the current buffer, which the application takes once the load returns.
//
// The buffer lives here, below the application, so that the library can write
// into it without depending on the window system; the application reads it and
// takes over its storage.
//
// The buffer holds bytes, not characters. It knows nothing of HTML beyond the two
// anchor helpers.
#pragma once

struct HText {
    char* text;      // the storage; the application may advance it past a wrapper
    char* texthead;  // the storage as allocated, set when the application takes it
    int size;        // bytes allocated: 0 or a multiple of 8192
    int length;      // bytes used
    int cut;         // nonzero once text beyond HTDocumentLimit was dropped
};

// The most bytes of text one document may take (the application's setting;
// 256 MB unless it says otherwise). What comes after is dropped: the buffer
// keeps the part before the bound, the user is told once, the transfer is read
// no further (HTTransferStop), and finishing the buffer appends a line that
// says where the document was cut.
extern long long HTDocumentLimit;

// The buffer the last load wrote (null at start). Set by vl_htext_new,
// vl_htext_set_current and vl_htext_finish; the application clears it (after
// freeing the record with vl_htext_free_record) before each load.
extern HText* vl_current_htext;

// A new empty buffer, which becomes current. The record of the previous current
// buffer is freed, never its text (that belongs to whoever took it).
HText* vl_htext_new();
// Makes `text` (may be null) the current buffer; returns it.
HText* vl_htext_set_current(HText* text);
// Frees the record alone (null is fine); the storage stays with its taker.
void vl_htext_free_record(HText* text);

// Appends one byte (NUL included); no terminating NUL is written after it.
void vl_htext_putc(HText* text, char c);
// Appends a string (null: nothing) and keeps an uncounted NUL after it.
void vl_htext_puts(HText* text, const char* s);
// Appends exactly n bytes (null: nothing) and keeps an uncounted NUL after them.
void vl_htext_write(HText* text, const char* bytes, int n);
// Writes "<A HREF=\"", the URL and "\">". Characters of the URL that would end
// the attribute or the mark, or start an entity, are escaped so that the URL
// reaches the document widget as written.
void vl_htext_put_anchor(HText* text, const char* url);
// Writes "</A>".
void vl_htext_end_anchor(HText* text);
// Appends a counted NUL (when the buffer is not null) and makes it current.
void vl_htext_finish(HText* text);
// Adds `notice` at the end of a finished buffer, before its NUL (the document
// bound does not apply to it).
void vl_htext_add_notice(HText* text, const char* notice);
// Frees the storage and empties the buffer; the record stays usable.
void vl_htext_clear(HText* text);
// The same as vl_htext_clear; the compressed-data handler calls this one.
void vl_htext_clear2(HText* text);

const char* vl_htext_text(const HText* text);  // null for null
int vl_htext_length(const HText* text);        // 0 for null

// One growth step of 8192 bytes.
void vl_htext_grow(HText* text);
