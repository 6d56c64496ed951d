#include "HTFormat.h"

#include "HTFWriter.h"
#include "HTInit.h"
#include "HTPresent.h"
#include "HTUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

HTList* HTConversions = nullptr;
int HTContentLength = -1;

namespace {

const char* const kUnit = "HTFormat.cpp";

HTPresentation* newRecord(const char* rep_in, const char* rep_out, HTConverter converter,
                          const char* command, float quality, float secs, float secs_per_byte) {
    auto* pres = static_cast<HTPresentation*>(HTMalloc(sizeof(HTPresentation), kUnit, "newRecord"));
    pres->rep = HTAtom_for(rep_in);
    pres->rep_out = HTAtom_for(rep_out);
    pres->converter = converter;
    pres->command = HTStrDup(command, kUnit, "newRecord");
    pres->quality = quality;
    pres->secs = secs;
    pres->secs_per_byte = secs_per_byte;
    return pres;
}

void freeRecord(HTPresentation* pres) {
    std::free(pres->command);
    std::free(pres);
}

HTList* conversionList() {
    if (!HTConversions) HTConversions = HTList_new();
    return HTConversions;
}

// The tables are filled on first use.
void ensureConversions() {
    if (!HTConversions) HTFormatInit();
}

bool isExactlyStar(const char* name) { return name && std::strcmp(name, "*") == 0; }

bool isSourceOrSame(const HTAtom* rep_in, const HTAtom* rep_out) {
    return rep_out == HTAtom_for("www/source") || rep_out == rep_in;
}

}  // namespace

void HTSetPresentation(const char* representation, const char* command, float quality, float secs,
                       float secs_per_byte) {
    if (isExactlyStar(representation)) return;
    HTList_appendObject(conversionList(),
                        newRecord(representation, "www/present", HTSaveAndExecute, command,
                                  quality, secs, secs_per_byte));
}

void HTSetConversion(const char* rep_in, const char* rep_out, HTConverter converter, float quality,
                     float secs, float secs_per_byte) {
    if (isExactlyStar(rep_in)) return;
    HTList_addObject(conversionList(),
                     newRecord(rep_in, rep_out, converter, nullptr, quality, secs, secs_per_byte));
}

int HTRemoveConversion(const char* rep_in, const char* rep_out, HTConverter converter) {
    const HTAtom* in = HTAtom_exists(rep_in);
    const HTAtom* out = HTAtom_exists(rep_out);
    if (!in || !out) return 0;
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        if (pres->rep == in && pres->rep_out == out && pres->converter == converter) {
            HTList_removeObject(HTConversions, pres);
            freeRecord(pres);
            return 1;
        }
    }
    return 0;
}

void HTFormatDeleteAll() {
    if (!HTConversions) return;
    while (!HTList_isEmpty(HTConversions))
        freeRecord(static_cast<HTPresentation*>(HTList_removeHead(HTConversions)));
    HTList_delete(HTConversions);
    HTConversions = nullptr;
}

bool HTWildcardMatch(const HTPresentation* pres, const HTAtom* format) {
    if (!pres || !pres->rep || !format) return false;
    const std::string_view wanted = HTAtom_name(pres->rep);
    const std::string_view given = HTAtom_name(format);
    const auto wantedSlash = wanted.find('/');
    const auto givenSlash = given.find('/');
    if (wantedSlash == std::string_view::npos || givenSlash == std::string_view::npos) return false;
    const std::string_view wantedMajor = wanted.substr(0, wantedSlash);
    const std::string_view wantedMinor = wanted.substr(wantedSlash + 1);
    if (wantedMinor.empty() || wantedMinor.front() != '*') return false;
    return wantedMajor == given.substr(0, givenSlash) ||
           (!wantedMajor.empty() && wantedMajor.front() == '*');
}

HTStream* HTStreamStack(HTAtom* rep_in, HTAtom* rep_out, int compressed, HTStream* sink,
                        HTParentAnchor* anchor) {
    if (isSourceOrSame(rep_in, rep_out)) return sink;
    ensureConversions();
    if (vl_save_to_file && rep_in != HTAtom_for("www/mime"))
        return HTSaveAndExecute(nullptr, anchor, sink, rep_in, compressed);

    HTAtom* const anyOutput = HTAtom_for("*");
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        if (pres->rep != rep_in && !HTWildcardMatch(pres, rep_in)) continue;
        if (pres->command && std::strstr(pres->command, "varlin-internal-present"))
            return HTPlainPresent(pres, anchor, sink, rep_in, compressed);
        if (pres->rep_out == rep_out)
            return pres->converter(pres, anchor, sink, rep_in, compressed);
        if (pres->rep_out == anyOutput) {
            HTPresentation wanted = *pres;
            wanted.rep_out = rep_out;
            return pres->converter(&wanted, anchor, sink, rep_in, compressed);
        }
    }
    return nullptr;
}

float HTStackValue(HTAtom* rep_in, HTAtom* rep_out, float initial_value, long length) {
    if (isSourceOrSame(rep_in, rep_out)) return 0;
    ensureConversions();
    HTAtom* const anyOutput = HTAtom_for("*");
    for (void* object : HTListObjects{HTConversions}) {
        auto* pres = static_cast<HTPresentation*>(object);
        if (pres->rep == rep_in && (pres->rep_out == rep_out || pres->rep_out == anyOutput))
            return initial_value * pres->quality -
                   (pres->secs + pres->secs_per_byte * static_cast<float>(length)) / 10000000000.0f;
    }
    return -1e30f;
}
