// Running out of memory anywhere in the access library ends the program with
// status 1 after naming the unit's source file and the operation.
#include "access/HTAnchor.h"
#include "access/HTAtom.h"
#include "access/HTFWriter.h"
#include "access/HTFile.h"
#include "access/HTInit.h"
#include "access/HTML.h"
#include "access/HTMIME.h"
#include "access/HText.h"
#include "access/HTList.h"
#include "access/HTParse.h"
#include "access/HTString.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace {

// Caps the address space a little above what is in use and takes all of it,
// so that the next allocation of any size fails.
[[maybe_unused]] void exhaustMemory() {
    // The first number in statm is the size of the whole address space in pages. If it cannot be
    // read, the count stays 0 and the cap is just the 32 MiB margin.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    // With 10000 pages in use the cap is 40960000 + 33554432 = 74514432 bytes. The hard limit is
    // set as well as the soft one.
    const rlim_t cap = static_cast<rlim_t>(pages) * 4096 + (32u << 20);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    // Kept in a volatile so that the compiler keeps every allocation.
    void* volatile taken = nullptr;
    auto takeAll = [&](std::size_t size) {
        while (void* block = std::malloc(size)) taken = block;
    };
    // Large blocks go first, from 16 MiB halved down to 8 KiB, to use up the address space
    // quickly. The second loop then goes down in steps of 8 to take the small gaps that are left.
    // Nothing is given back.
    for (std::size_t size = 1u << 24; size > 4096; size /= 2) takeAll(size);
    for (std::size_t size = 4096; size >= 8; size -= 8) takeAll(size);
}

// One case: the source name and operation the message must start with, and the call that has to
// run out of memory.
struct Exhaustion {
    const char* report;
    std::function<void()> act;
};

// EXPECT_EXIT runs each case in a child process, so the cap and the exit stay there and the next
// case starts with memory available again.
TEST(OutOfMemory, NamesTheSourceFileAndTheOperation) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need the address space this test takes away";
#else
    // Everything the cases work on is built here, while memory can still be had. Otherwise the
    // preparation would fail first and the message would name the wrong operation.
    HTList* list = HTList_new();
    char* title = nullptr;
    HTSACopy(&title, "x");
    HTAnchor* source = HTAnchor_findAddress("http://oom.test/source");
    HTAnchor* first = HTAnchor_findAddress("http://oom.test/first");
    HTAnchor* second = HTAnchor_findAddress("http://oom.test/second");
    HTAnchor_link(source, first, nullptr);
    // This anchor gets two links so that its links list has a record to hand to
    // HTAnchor_makeMainLink.
    HTAnchor* other = HTAnchor_findAddress("http://oom.test/other");
    HTAnchor_link(other, first, nullptr);
    HTAnchor_link(other, second, nullptr);
    auto* record = static_cast<HTLink*>(HTList_objectAt(other->links, 0));
    // The title holds a single letter, so copying or appending 200 more cannot be done in the
    // block it has.
    const std::string longText(200, 'y');
    // Left without storage, so that even a one-letter write has to allocate.
    HText* text = vl_htext_new();
    HTStream* mime = HTMIMEConvert(nullptr, nullptr, nullptr, nullptr, 0);
    const std::string longHeader = "Location: " + longText;
    std::string longField(100000, 'f');  // local work of this size cannot fit into what is left

    const Exhaustion cases[] = {
        {"HTList.cpp HTList_new", [] { HTList_new(); }},
        {"HTList.cpp HTList_addObject", [&] { HTList_addObject(list, list); }},
        {"HTList.cpp HTList_addObject", [&] { HTList_appendObject(list, list); }},
        {"HTString.cpp HTSACopy", [&] { HTSACopy(&title, longText.c_str()); }},
        {"HTString.cpp HTSACat", [&] { HTSACat(&title, longText.c_str()); }},
        {"HTAtom.cpp HTAtom_for", [] { HTAtom_for("never/interned-before"); }},
        {"HTParse.cpp HTParse", [] { HTParse("x", "http://oom.test/a/b", PARSE_ALL); }},
        {"HTParse.cpp HTEscape", [] { HTEscape("a b"); }},
        {"HTAnchor.cpp HTAnchor_address", [&] { HTAnchor_address(source); }},
        {"HTAnchor.cpp HTAnchor_link", [&] { HTAnchor_link(source, second, nullptr); }},
        {"HTAnchor.cpp HTAnchor_makeMainLink", [&] { HTAnchor_makeMainLink(other, record); }},
        {"HText.cpp vl_htext_grow", [&] { vl_htext_puts(text, "x"); }},
        {"HTMIME.cpp HTMIMEConvert", [] { HTMIMEConvert(nullptr, nullptr, nullptr, nullptr, 0); }},
        {"HTMIME.cpp HTMIME_write",
         [&] { mime->isa->put_block(mime, longHeader.data(), static_cast<int>(longHeader.size())); }},
        {"HTML HTML_new", [] { HTML_new(nullptr, nullptr, nullptr); }},
        {"HTInit.cpp HTMailcap_getField",
         [&] {
             char* copy = nullptr;
             HTMailcap_getField(longField.data(), &copy);
         }},
        {"HTFWriter.cpp HTFWriter_expandCommand",
         [&] { HTFWriter_expandCommand(longField.c_str(), "/tmp/x"); }},
        {"HTFWriter.cpp HTSaveAndExecute", [] { HTSaveAndExecute(nullptr, nullptr, nullptr, nullptr, 0); }},
        {"HTFile.cpp HTSort_grow", [] { HTSort_grow(); }},
    };
    for (const Exhaustion& c : cases) {
        // Builds a pattern that matches the whole error output. Dots are escaped to stand for
        // themselves: "HTList.cpp HTList_new" becomes "^HTList\.cpp HTList_new: out of
        // memory\.\nProgram aborted\.\n$", so any extra output fails the case.
        std::string expected = "^";
        for (const char* p = c.report; *p; ++p)
            expected += *p == '.' ? std::string("\\.") : std::string(1, *p);
        expected += ": out of memory\\.\nProgram aborted\\.\n$";
        // Requires a normal exit with status 1; a crash on a null pointer would end the child by a
        // signal and fail.
        EXPECT_EXIT(
            {
                exhaustMemory();
                c.act();
            },
            testing::ExitedWithCode(1), expected)
            << c.report;
    }
#endif
}

}  // namespace
