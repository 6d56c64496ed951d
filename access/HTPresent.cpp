/*
 * Feeds a loaded document into a text buffer through an HTStream record that pairs a method table
 * with that buffer. newPresenter makes both and the put methods forward to the vl_htext calls. The
 * two tables differ only in their free method, which tells the decompression step whether the text
 * is plain. Free comes last, after end_document or handle_interrupt, because it deletes the
 * record.
 */
#include "access/HTPresent.h"

#include "access/HTFWriter.h"
#include "access/HText.h"
#include "access/HTUtils.h"

#include <cstring>
#include <new>

namespace {

struct HTPresenter : HTStream {
    HText* text;     // the application's; never freed here
    int compressed;  // 0 plain, 1 compress, 2 gzip
    bool interrupted;
};

// The cast is unchecked. It holds because newPresenter, which allocates an HTPresenter, is the one
// place that installs these method tables.
HTPresenter* self(HTStream* me) { return static_cast<HTPresenter*>(me); }

void put_character(HTStream* me, char c) { vl_htext_putc(self(me)->text, c); }
void put_string(HTStream* me, const char* s) { vl_htext_puts(self(me)->text, s); }
void put_block(HTStream* me, const char* bytes, int n) { vl_htext_write(self(me)->text, bytes, n); }
void end_document(HTStream* me) { vl_htext_finish(self(me)->text); }
void handle_interrupt(HTStream* me) {
    self(me)->interrupted = true;
    vl_htext_clear(self(me)->text);
}

// After an interrupt the buffer is empty and stays so: only the record goes.
void releasePresenter(HTStream* me, int plain) {
    HTPresenter* p = self(me);
    // Compressed bytes were stored as they came, so they are unpacked here, once all have arrived.
    if (p->compressed && !p->interrupted) HTCompressedHText(p->text, p->compressed, plain);
    delete p;
}

void HTVarlinHTMLFree(HTStream* me) { releasePresenter(me, 0); }
void HTPlain_free(HTStream* me) { releasePresenter(me, 1); }

const HTStreamClass HTVarlinHTMLClass = {
    "SocketWriter", HTVarlinHTMLFree, end_document, put_character, put_string, put_block, handle_interrupt,
};

const HTStreamClass HTPlainClass = {
    "SocketWriter", HTPlain_free, end_document, put_character, put_string, put_block, handle_interrupt,
};

HTPresenter* newPresenter(const HTStreamClass* isa, int compressed) {
    auto* p = new (std::nothrow) HTPresenter;
    if (!p) HTOutOfMemory("HTPresent.cpp", "newPresenter");
    p->isa = isa;
    p->text = vl_htext_new();
    p->compressed = compressed;
    p->interrupted = false;
    vl_htext_set_current(p->text);
    return p;
}

}  // namespace

HTStream* HTVarlinHTMLPresent(HTPresentation* /*pres*/, HTParentAnchor* /*anchor*/, HTStream* /*sink*/,
                              HTAtom* /*format_in*/, int compressed) {
    return newPresenter(&HTVarlinHTMLClass, compressed);
}

HTStream* HTPlainPresent(HTPresentation* /*pres*/, HTParentAnchor* /*anchor*/, HTStream* /*sink*/,
                         HTAtom* /*format_in*/, int compressed) {
    HTPresenter* p = newPresenter(&HTPlainClass, compressed);
    // With compressed data the marker is left out: it would stand in front of the packed bytes and
    // be taken for part of them.
    if (compressed == 0) vl_htext_puts(p->text, "<PLAINTEXT>\n");
    return p;
}
