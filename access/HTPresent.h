// The presenters: the streams at the bottom of the stack when a document is
// loaded for display ("www/present"). Each appends every byte it receives,
// unchanged, to a fresh application text buffer (HText.h), which becomes the
// current buffer the moment the converter runs. The HTML presenter passes HTML
// through; the plain-text presenter puts "<PLAINTEXT>\n" in front, so that the
// document widget shows the rest as preformatted text. Both accept data that is
// still compressed and have the buffer decompressed in place when freed.
#pragma once

#include "access/HTFormat.h"

// Converters (HTConverter signature). They ignore the presentation, anchor, sink
// and input format, and never return null.
HTStream* HTVarlinHTMLPresent(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* format_in,
                              int compressed);
HTStream* HTPlainPresent(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink, HTAtom* format_in,
                         int compressed);
