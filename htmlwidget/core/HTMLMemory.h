// The widget's one allocation and string unit. Two policies, as the widget's
// parts fix them: the layout's own records (elements and their text, the line
// index, form records, the title) cannot be done without, so a failure there
// prints the layout's message and ends the program with status 1; every other
// failure (the parser's copies, attribute values, exported texts, arrays handed
// to the application) prints its message on standard error and the caller
// carries on with a null result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct FormRecord;
struct LayoutElement;
struct LayoutTable;

// Prints `message` on standard error and ends the program with status 1.
[[noreturn]] void HTMLFatal(const char* message);

// The layout's allocations: never null; on failure HTMLFatal(message).
void* HTMLAllocOrExit(std::size_t size, const char* message);
void* HTMLZeroAllocOrExit(std::size_t count, std::size_t size, const char* message);
char* HTMLCopyOrExit(const char* text, const char* message);  // null for null

// Everything else: null on failure, after `message` on standard error (none
// when `message` is null).
void* HTMLAllocOrReport(std::size_t size, const char* message);
void* HTMLZeroAllocOrReport(std::size_t count, std::size_t size, const char* message);
// A heap copy of `n` bytes of `text` with a terminator.
char* HTMLCopyRangeOrReport(const char* text, std::size_t n, const char* message);
char* HTMLCopyOrReport(const char* text, const char* message);  // null for null
inline char* HTMLCopyOrReport(const std::string& text, const char* message) {
    return HTMLCopyRangeOrReport(text.data(), text.size(), message);
}

// Prints `message` (when not null) on standard error.
void HTMLReportAllocation(const char* message);

// Runs `work`; a std::bad_alloc from a std::string or std::vector used for local
// work inside it gives `failed` (after `message` on standard error) instead of
// ending the program through an exception.
template <typename Result, typename Work>
Result HTMLReportingAllocation(const char* message, Result failed, Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        HTMLReportAllocation(message);
        return failed;
    }
}

// The strings of one layout: the texts of its elements and the hrefs and NAMEs
// of its anchors. They are kept in large blocks, one after another, instead of
// one allocation apiece: a page makes a text for every 20 to 25 bytes, and a
// block holds them without a heap header or rounding each, and is freed whole.
// Every element inside an anchor shares the anchor's href and NAME from here
// instead of owning copies, so a long href around many words is held once, and
// the elements of one anchor hold the same pointer. Strings live as long as the
// store; their users neither change nor free them. Each layout makes a new store
// and drops the one before once every element has been filled again or cut off.
class HTMLStringStore {
public:
    HTMLStringStore() = default;
    HTMLStringStore(const HTMLStringStore&) = delete;
    HTMLStringStore& operator=(const HTMLStringStore&) = delete;

    // Takes over the heap string `text` (freed with free()) and returns the
    // store's copy of it; null for null.
    char* adopt(char* text);
    // A copy of `n` bytes of `text` with a terminator. Running out of memory
    // ends the program, as a failed element does.
    char* copy(const char* text, std::size_t n);
    // Room for a string of `n` bytes and its terminator, to be written by the
    // caller.
    char* reserve(std::size_t n);
    // A copy of `text` held once however often it is asked for, for the few
    // texts a page repeats on every line (the names of the browser's own
    // icons, every entry of a listing): past kMostRepeated different texts,
    // each is an ordinary copy.
    char* repeated(const char* text);
    static constexpr std::size_t kMostRepeated = 32;
    // Bytes of the blocks held.
    std::size_t bytes() const { return bytes_; }

    // The href and NAME read from an anchor's start-mark text, noted in the
    // order the layout met the anchors: the next layout of the same marks (the
    // same MarkListGeneration) takes them from here instead of reading the
    // attributes again.
    struct Anchor {
        const char* mark_text;  // the mark's own text
        const char* href;
    };
    // The MarkListGeneration of the marks the layout was made from.
    std::uint64_t marks_generation = 0;
    // Returns the number (from 1) of the anchor's NAME, by which its elements
    // find it (elementName), or 0 when it has none or there are more NAMEs
    // than an element can number (kMostElementNames).
    std::uint32_t noteAnchor(const char* mark_text, const char* href, const char* name);
    static constexpr std::uint32_t kMostElementNames = (1u << 24) - 1;
    // The NAME of number `number` (see noteAnchor), or null.
    const char* elementName(std::uint32_t number) const {
        return number >= 1 && number <= anchor_names_.size() ? anchor_names_[number - 1].name : nullptr;
    }
    // The i-th anchor noted, or null past the last.
    const Anchor* anchor(std::size_t i) const { return i < anchors_.size() ? &anchors_[i] : nullptr; }
    // The NAME of the i-th anchor noted, or null.
    const char* anchorName(std::size_t i) const;

    // The table elements the layout made, with their tables (the elements own
    // them), so that the next layout can take the tables over.
    struct PlacedTable {
        LayoutElement* element;
        LayoutTable* table;
    };
    void noteTable(LayoutElement* element, LayoutTable* table);
    const std::vector<PlacedTable>& tables() const { return tables_; }

    // An image mark's NAME (a string of this store, or null) and the form a
    // click on it submits (or null): noted, the number (from 1) to find them
    // by.
    struct ImageMark {
        const char* name;
        FormRecord* form;
    };
    int noteImageMark(const char* name, FormRecord* form);
    const ImageMark* imageMark(int number) const {
        return number >= 1 && static_cast<std::size_t>(number) <= image_marks_.size()
                   ? &image_marks_[number - 1]
                   : nullptr;
    }

private:
    struct Free {
        void operator()(char* p) const;
    };
    std::vector<std::unique_ptr<char, Free>> blocks_;
    char* at_ = nullptr;  // free room of the newest block
    std::size_t left_ = 0;
    std::size_t bytes_ = 0;
    std::vector<char*> repeated_;
    std::vector<Anchor> anchors_;
    // Few anchors have a NAME: each is kept here with its anchor's place in
    // anchors_, in that order.
    struct AnchorName {
        std::size_t anchor;
        const char* name;
    };
    std::vector<AnchorName> anchor_names_;
    std::vector<PlacedTable> tables_;
    std::vector<ImageMark> image_marks_;
};

// Two hrefs (or NAMEs) of the same text: the same pointer, or equal strings.
bool HTMLSameString(const char* a, const char* b);
