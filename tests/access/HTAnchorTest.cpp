/*
 * Exercises the graph of documents and links. Looking up an address yields one shared anchor per
 * document, a fragment yields a child of that document, and links join anchors of either kind,
 * with the destination's document recording where they came from. Tests build such graphs through
 * the lookup and link calls, then read the structures directly to check list order, ownership of
 * strings and which anchors a deletion may take away.
 */
#include "access/HTAnchor.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// The registry lives for the whole run, so every test uses addresses of its own.

namespace {

// Copies the heap string and frees it, so callers can compare without leaking. A null result is
// turned into visible text, because a std::string must not be built from a null pointer.
std::string addressOf(HTAnchor* anchor) {
    char* heap = HTAnchor_address(anchor);
    std::string copy = heap ? heap : "(null)";
    std::free(heap);
    return copy;
}

HTParentAnchor* parentOf(const char* address) { return HTAnchor_parent(HTAnchor_findAddress(address)); }

TEST(HTAnchor, OneParentPerAddressWhateverItsCase) {
    // Each pair differs only in letter case, in the scheme, the host or the path. The path counts
    // too: /Same.html and /SAME.HTML must reach the same anchor.
    const char* spellings[][2] = {
        {"http://one.test/Same.html", "http://one.test/Same.html"},
        {"http://one.test/Same.html", "HTTP://ONE.TEST/SAME.HTML"},
        {"file:/tmp/ReadMe", "FILE:/TMP/readme"},
        {"gopher://G.test:70/1Menu", "Gopher://g.TEST:70/1menu"},
    };
    for (const auto& [first, second] : spellings) {
        HTAnchor* a = HTAnchor_findAddress(first);
        EXPECT_EQ(HTAnchor_findAddress(second), a) << first << " / " << second;
        // A document's parent field points to itself, so code holding an anchor of either kind can
        // reach the document through the same field.
        EXPECT_EQ(a->parent, a);
    }
    // The address is kept as it was first given.
    EXPECT_EQ(addressOf(HTAnchor_findAddress("file:/TMP/README")), "file:/tmp/ReadMe");
    // Guards against a lookup that merges too much: these two addresses differ in their last
    // letter only.
    EXPECT_NE(HTAnchor_findAddress("http://one.test/a"), HTAnchor_findAddress("http://one.test/b"));
}

TEST(HTAnchor, AddressOfAParentIsAFreshCopy) {
    HTParentAnchor* parent = parentOf("http://two.test/page");
    char* address = HTAnchor_address(parent);
    EXPECT_STREQ(address, "http://two.test/page");
    // The pointers must differ because the caller frees the result; handing out the stored string
    // would leave the anchor with freed memory.
    EXPECT_NE(address, parent->address);
    std::free(address);
    EXPECT_EQ(HTAnchor_address(nullptr), nullptr);
}

TEST(HTAnchor, AFragmentNamesAChildOfTheDocument) {
    HTAnchor* child = HTAnchor_findAddress("http://three.test/doc.html#Part2");
    HTParentAnchor* parent = parentOf("http://three.test/doc.html");
    ASSERT_NE(child, parent);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(addressOf(child), "http://three.test/doc.html#Part2");
    EXPECT_TRUE(HTAnchor_hasChildren(parent));
    // The same fragment in other letter case, under a host in capitals.
    EXPECT_EQ(HTAnchor_findAddress("http://THREE.test/doc.html#part2"), child);
    // The tag is given here without its "#", and it is matched without regard to case just as the
    // fragment of a full address is.
    EXPECT_EQ(HTAnchor_findChild(parent, "PART2"), static_cast<HTAnchor*>(child));
}

TEST(HTAnchor, AnEmptyOrNullTagAlwaysMakesANewChild) {
    HTParentAnchor* parent = parentOf("http://four.test/");
    EXPECT_FALSE(HTAnchor_hasChildren(parent));
    HTChildAnchor* a = HTAnchor_findChild(parent, "");
    HTChildAnchor* b = HTAnchor_findChild(parent, "");
    HTChildAnchor* c = HTAnchor_findChild(parent, nullptr);
    // An empty tag cannot be used to find a child again, so two calls with "" must give two
    // separate anchors, and null behaves the same way.
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(c->tag, nullptr);
    // A child without a tag has the address of its document, with no "#" at the end.
    EXPECT_EQ(addressOf(a), "http://four.test/");
    EXPECT_EQ(HTAnchor_findChild(nullptr, "x"), nullptr);
}

TEST(HTAnchor, MakeLastChildMovesItToTheHead) {
    HTParentAnchor* parent = parentOf("http://five.test/");
    HTChildAnchor* first = HTAnchor_findChild(parent, "first");
    HTChildAnchor* second = HTAnchor_findChild(parent, "second");
    // New children go in at the head, so index 0 is the latest one: "second" before the move and
    // "first" after it. The count of 2 shows that the child was moved and not entered twice.
    EXPECT_EQ(HTList_objectAt(parent->children, 0), second);
    HTAnchor_makeLastChild(first);
    EXPECT_EQ(HTList_objectAt(parent->children, 0), first);
    EXPECT_EQ(HTList_count(parent->children), 2);
    // The document is passed as if it were a child. It is not in its own list of children, so the
    // call must leave that list alone rather than add it.
    HTAnchor_makeLastChild(reinterpret_cast<HTChildAnchor*>(static_cast<HTAnchor*>(parent)));
    EXPECT_EQ(HTList_count(parent->children), 2);
}

TEST(HTAnchor, FindChildAndLinkResolvesTheHrefAgainstTheDocument) {
    HTParentAnchor* page = parentOf("http://six.test/dir/page.html");
    HTAtom* type = HTAtom_for("anchor-test-link");
    HTChildAnchor* child = HTAnchor_findChildAndLink(page, "a1", "../other.html#Top", type);
    HTAnchor* target = HTAnchor_findAddress("http://six.test/other.html#top");
    EXPECT_EQ(HTAnchor_followMainLink(child), target);
    EXPECT_EQ(child->mainLink.type, type);
    // Incoming links are kept on the destination's document, even when the link points at a
    // fragment, and the entry is the child the link starts from.
    EXPECT_EQ(HTList_objectAt(target->parent->sources, 0), child);
    // Without an href the child is only found.
    EXPECT_EQ(HTAnchor_findChildAndLink(page, "a1", "", type), child);
    // A null list shows that the call with an empty href added no second link; the single link
    // sits in mainLink, outside the list.
    EXPECT_EQ(child->links, nullptr);
    EXPECT_EQ(HTAnchor_findChildAndLink(nullptr, "a1", "x", type), nullptr);
}

TEST(HTAnchor, TheMainLinkWinsAmongLinksOfOneType) {
    HTAnchor* source = HTAnchor_findAddress("http://seven.test/source");
    HTAnchor* first = HTAnchor_findAddress("http://seven.test/first");
    HTAnchor* second = HTAnchor_findAddress("http://seven.test/second");
    HTAnchor* third = HTAnchor_findAddress("http://seven.test/third");
    HTAtom* next = HTAtom_for("anchor-test-next");
    HTAtom* up = HTAtom_for("anchor-test-up");
    // The first link made from an anchor becomes its main link and later ones go into the links
    // list. Three links therefore give a list count of 2.
    EXPECT_EQ(HTAnchor_link(source, first, next), 1);
    EXPECT_EQ(HTAnchor_link(source, second, next), 1);
    EXPECT_EQ(HTAnchor_link(source, third, up), 1);
    // Both first and second are linked with this type. The main link is preferred, so the answer
    // is first although second matches as well.
    EXPECT_EQ(HTAnchor_followTypedLink(source, next), first);
    EXPECT_EQ(HTAnchor_followTypedLink(source, up), third);
    EXPECT_EQ(HTAnchor_followTypedLink(source, HTAtom_for("anchor-test-none")), nullptr);
    EXPECT_EQ(HTList_count(source->links), 2);
    // A missing end on either side is reported as 0, and no link is made.
    EXPECT_EQ(HTAnchor_link(source, nullptr, next), 0);
    EXPECT_EQ(HTAnchor_link(nullptr, first, next), 0);
}

TEST(HTAnchor, MakeMainLinkSwapsARecordWithTheMainLink) {
    HTAnchor* source = HTAnchor_findAddress("http://eight.test/source");
    HTAnchor* first = HTAnchor_findAddress("http://eight.test/first");
    HTAnchor* second = HTAnchor_findAddress("http://eight.test/second");
    HTAtom* type = HTAtom_for("anchor-test-swap");
    HTAnchor_link(source, first, type);
    HTAnchor_link(source, second, nullptr);
    // This record has the same contents as the real main link but is not in the anchor's list. It
    // must be refused, so records are told apart by address and not by value.
    HTLink stranger{first, type};
    EXPECT_EQ(HTAnchor_makeMainLink(source, &stranger), 0);
    // The link to first took the main place, so the list's only record is the untyped link to
    // second.
    auto* record = static_cast<HTLink*>(HTList_objectAt(source->links, 0));
    EXPECT_EQ(HTAnchor_makeMainLink(source, record), 1);
    EXPECT_EQ(HTAnchor_followMainLink(source), second);
    EXPECT_EQ(source->mainLink.type, nullptr);
    ASSERT_EQ(HTList_count(source->links), 1);
    // The promotion is an exchange: the old main link, with its destination and its type, now
    // fills the list, whose count stays at 1. No link is lost.
    auto* former = static_cast<HTLink*>(HTList_objectAt(source->links, 0));
    EXPECT_EQ(former->dest, first);
    EXPECT_EQ(former->type, type);
}

TEST(HTAnchorDelete, KeepsAnAnchorWithADocumentOrWithLinksToIt) {
    HTParentAnchor* shown = parentOf("http://nine.test/shown");
    // This pointer leads to no real object, so it may be stored and compared with null but never
    // followed. Being non-null is enough to make the deletion refuse.
    HTAnchor_setDocument(shown, reinterpret_cast<HText*>(0x1));
    EXPECT_FALSE(HTAnchor_delete(shown));
    EXPECT_EQ(parentOf("http://nine.test/shown"), shown);
    HTAnchor_setDocument(shown, nullptr);

    HTParentAnchor* linked = parentOf("http://nine.test/linked");
    HTAnchor_setDocument(shown, reinterpret_cast<HText*>(0x1));
    // The anchor linked has no document of its own, so the incoming link made here is what must
    // keep it. The title, still there afterwards, shows that the same anchor survived with its
    // contents.
    HTAnchor_findChildAndLink(shown, "l", "http://nine.test/linked", nullptr);
    HTAnchor_setTitle(linked, "kept");
    EXPECT_FALSE(HTAnchor_delete(linked));
    EXPECT_EQ(parentOf("http://nine.test/linked"), linked);
    EXPECT_STREQ(HTAnchor_title(linked), "kept");
    EXPECT_FALSE(HTAnchor_delete(nullptr));
}

// The target has two incoming links, one from a child of the page and one from the page itself.
// Both go with the page, which leaves nothing pointing at the target, so it is freed too. Titles
// serve as the evidence, because a lookup creates a missing anchor and a pointer alone would not
// tell old from new.
TEST(HTAnchorDelete, FreesTheAnchorAndWhatOnlyItLinkedTo) {
    HTParentAnchor* page = parentOf("http://ten.test/page");
    HTParentAnchor* target = parentOf("http://ten.test/target");
    HTAnchor_setTitle(page, "page");
    HTAnchor_setTitle(target, "target");
    HTAnchor_findChildAndLink(page, "a", "target#x", nullptr);
    HTAnchor_link(page, HTAnchor_findAddress("http://ten.test/target"), nullptr);
    EXPECT_TRUE(HTAnchor_delete(page));
    // Later lookups make new, empty anchors: neither survived.
    EXPECT_EQ(HTAnchor_title(parentOf("http://ten.test/page")), nullptr);
    EXPECT_EQ(HTAnchor_title(parentOf("http://ten.test/target")), nullptr);
}

// The first call must refuse, as a still has incoming links, but it also has to undo a's outgoing
// ones: the second call succeeds with nothing done in between. Anchor b disappears without being
// deleted by name. Since a refusal leaves the anchor alive, a->parent may still be used for the
// second call.
TEST(HTAnchorDelete, SurvivesLinkCycles) {
    HTAnchor* a = HTAnchor_findAddress("http://eleven.test/a");
    HTAnchor* b = HTAnchor_findAddress("http://eleven.test/b");
    HTAnchor_link(a, b, nullptr);
    HTAnchor_link(b, a, nullptr);
    HTChildAnchor* self = HTAnchor_findChildAndLink(a->parent, "me", "http://eleven.test/a", nullptr);
    ASSERT_NE(self, nullptr);
    HTAnchor_setTitle(a->parent, "a");
    HTAnchor_setTitle(b->parent, "b");
    // b links back to a, and a's own child links to a.
    EXPECT_FALSE(HTAnchor_delete(a->parent));
    EXPECT_TRUE(HTAnchor_delete(a->parent));
    EXPECT_EQ(HTAnchor_title(parentOf("http://eleven.test/a")), nullptr);
    EXPECT_EQ(HTAnchor_title(parentOf("http://eleven.test/b")), nullptr);
}

TEST(HTAnchor, EquivalentIgnoresOnlyTheCaseOfASCIILetters) {
    struct Case {
        const char* s;
        const char* t;
        bool equivalent;
    };
    // The characters "[" and "{" differ only in bit 0x20, as "A" and "a" do, so folding case by
    // that bit alone would wrongly match them. The bytes C9 and E9 are an accented letter pair in
    // Latin-1 and must stay different. Null equals null but not the empty string.
    const Case cases[] = {
        {nullptr, nullptr, true}, {nullptr, "", false},    {"", nullptr, false},
        {"AbC", "aBc", true},     {"abc", "abcd", false},  {"abcd", "abc", false},
        {"a[", "A{", false},      {"\xC9", "\xE9", false}, {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTAnchor_equivalent(c.s, c.t), c.equivalent)
            << (c.s ? c.s : "(null)") << " / " << (c.t ? c.t : "(null)");
}

TEST(HTAnchor, FieldsOfTheDocument) {
    HTParentAnchor* doc = parentOf("http://twelve.test/doc");
    HTAnchor_setTitle(doc, "Hello");
    HTAnchor_appendTitle(doc, ", world");
    EXPECT_STREQ(HTAnchor_title(doc), "Hello, world");
    HTAnchor_setIndex(doc);
    EXPECT_EQ(HTAnchor_isIndex(doc), 1);
    HTAtom* html = HTAtom_for("text/html");
    HTAnchor_setFormat(doc, html);
    EXPECT_EQ(HTAnchor_format(doc), html);
    HTList* methods = HTAnchor_methods(doc);
    ASSERT_NE(methods, nullptr);
    // Asking twice must give the same list, so that methods added by one caller are seen by the
    // next.
    EXPECT_EQ(HTAnchor_methods(doc), methods);
    // The string is emptied after the call to show that the anchor keeps its own copy and not the
    // caller's pointer.
    std::string physical = "http://proxy.test/http://twelve.test/doc";
    HTAnchor_setPhysical(doc, physical.c_str());
    physical.clear();
    EXPECT_STREQ(HTAnchor_physical(doc), "http://proxy.test/http://twelve.test/doc");
    // Each field set from its own value, or from a part of it, stays sound.
    HTAnchor_setTitle(doc, HTAnchor_title(doc));
    EXPECT_STREQ(HTAnchor_title(doc), "Hello, world");
    // Skipping the 5 letters of "Hello" leaves ", world", which is appended. The source lies
    // inside the title being replaced, so it must be read before the old string is released.
    HTAnchor_appendTitle(doc, HTAnchor_title(doc) + 5);
    EXPECT_STREQ(HTAnchor_title(doc), "Hello, world, world");
    HTAnchor_setPhysical(doc, HTAnchor_physical(doc) + 18);
    EXPECT_STREQ(HTAnchor_physical(doc), "http://twelve.test/doc");
    auto* protocol = reinterpret_cast<HTProtocol*>(0x10);
    HTAnchor_setProtocol(doc, protocol);
    EXPECT_EQ(HTAnchor_protocol(doc), protocol);
}

// Getters answer a null anchor with null or 0. The setters have no result to compare, so for them
// the test passes by returning without a crash.
TEST(HTAnchor, AccessorsTolerateANullAnchor) {
    EXPECT_EQ(HTAnchor_parent(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_document(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_format(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_isIndex(nullptr), 0);
    EXPECT_FALSE(HTAnchor_hasChildren(nullptr));
    EXPECT_EQ(HTAnchor_title(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_followMainLink(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_followTypedLink(nullptr, nullptr), nullptr);
    EXPECT_EQ(HTAnchor_methods(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_protocol(nullptr), nullptr);
    EXPECT_EQ(HTAnchor_physical(nullptr), nullptr);
    HTAnchor_setDocument(nullptr, nullptr);
    HTAnchor_setFormat(nullptr, nullptr);
    HTAnchor_setIndex(nullptr);
    HTAnchor_setTitle(nullptr, "x");
    HTAnchor_appendTitle(nullptr, "x");
    HTAnchor_setProtocol(nullptr, nullptr);
    HTAnchor_setPhysical(nullptr, "x");
    HTAnchor_makeLastChild(nullptr);
}

}  // namespace
