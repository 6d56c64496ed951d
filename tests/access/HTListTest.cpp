/*
 * Checks the list, atom and string helpers through their public functions. The list tests use
 * addresses of dummy integers as payload and compare what comes back by identity. The atom tests
 * rely on equal text giving the same pointer. The string tests hand over the address of one heap
 * string, which the copy and append calls replace, so each test ends by freeing whatever the
 * pointer holds last.
 */
#include "access/HTAtom.h"
#include "access/HTList.h"
#include "access/HTString.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Used for their addresses alone; the values are not read.
int A, B, C;

TEST(HTList, AddObjectPutsTheNewestAtTheHead) {
    HTList* list = HTList_new();
    HTList_addObject(list, &A);
    HTList_addObject(list, &B);
    EXPECT_EQ(HTList_objectAt(list, 0), &B);
    EXPECT_EQ(HTList_objectAt(list, 1), &A);
    EXPECT_EQ(HTList_count(list), 2);
    EXPECT_EQ(HTList_removeHead(list), &B);
    HTList_addObject(list, &B);
    // After B is put back the list reads B, A from the head, so taking from the tail returns A
    // first and B second: adding at the head and removing at the tail yields order of arrival.
    EXPECT_EQ(HTList_removeTail(list), &A);
    EXPECT_EQ(HTList_removeTail(list), &B);
    EXPECT_EQ(HTList_removeHead(list), nullptr);
    EXPECT_EQ(HTList_removeTail(list), nullptr);
    HTList_delete(list);
}

TEST(HTList, AppendKeepsTheOrderOfArrival) {
    HTList* list = HTList_new();
    HTList_appendObject(list, &A);
    HTList_appendObject(list, &B);
    HTList_appendObject(list, &C);
    std::vector<void*> seen;
    for (void* o : HTListObjects{list}) seen.push_back(o);
    EXPECT_EQ(seen, (std::vector<void*>{&A, &B, &C}));
    EXPECT_EQ(HTList_indexOf(list, &C), 2);
    // Null is looked up like another object, and since the list holds none the answer is -1, the
    // same as for a missing object.
    EXPECT_EQ(HTList_indexOf(list, nullptr), -1);
    EXPECT_EQ(HTList_objectAt(list, 3), nullptr);
    EXPECT_EQ(HTList_objectAt(list, -1), nullptr);
    HTList_delete(list);
}

TEST(HTList, RemoveObjectTakesOnlyTheNodeNearerTheHead) {
    HTList* list = HTList_new();
    HTList_appendObject(list, &A);
    HTList_appendObject(list, &B);
    HTList_appendObject(list, &A);
    // The list is A, B, A. Taking the first A leaves B, A; taking the last would leave A, B, which
    // the next two checks would catch.
    EXPECT_EQ(HTList_removeObject(list, &A), 1);
    EXPECT_EQ(HTList_objectAt(list, 0), &B);
    EXPECT_EQ(HTList_objectAt(list, 1), &A);
    EXPECT_EQ(HTList_removeObject(list, &C), 0);
    HTList_delete(list);
}

TEST(HTList, ANullListIsTolerated) {
    EXPECT_EQ(HTList_count(nullptr), 0);
    EXPECT_EQ(HTList_indexOf(nullptr, &A), -1);
    EXPECT_EQ(HTList_objectAt(nullptr, 0), nullptr);
    EXPECT_EQ(HTList_removeHead(nullptr), nullptr);
    EXPECT_EQ(HTList_removeTail(nullptr), nullptr);
    EXPECT_EQ(HTList_removeObject(nullptr, &A), 0);
    // These three calls have no result to compare; the test passes if they return.
    HTList_addObject(nullptr, &A);
    HTList_appendObject(nullptr, &A);
    HTList_delete(nullptr);
}

TEST(HTAtom, SameTextSameAtomAndCaseMatters) {
    HTAtom* html = HTAtom_for("text/html");
    EXPECT_EQ(HTAtom_for("text/html"), html);
    EXPECT_NE(HTAtom_for("TEXT/HTML"), html);
    EXPECT_STREQ(html->name, "text/html");
    EXPECT_EQ(HTAtom_exists("text/html"), html);
    // A lookup that does not create: a text that has not been interned gives null instead of a new
    // atom.
    EXPECT_EQ(HTAtom_exists("never/made-here"), nullptr);
}

TEST(HTAtom, NullAndEmptyBothGiveBlargh) {
    HTAtom* blargh = HTAtom_for("blargh");
    EXPECT_EQ(HTAtom_for(nullptr), blargh);
    EXPECT_EQ(HTAtom_for(""), blargh);
}

TEST(HTAtom, HighBytesIntern) {
    // Where char is signed these bytes are negative, for example 0xE9 is -23, so a hash that used
    // them unconverted could index below its table. The closing 0 makes the array a C string.
    const char name[] = {'\xe9', '\xff', 't', '\x80', 0};
    HTAtom* atom = HTAtom_for(name);
    EXPECT_EQ(HTAtom_for(name), atom);
    EXPECT_STREQ(atom->name, name);
}

struct CaseComp {
    const char* a;
    const char* b;
    int sign;
};

TEST(HTString, CaseInsensitiveComparison) {
    const CaseComp cases[] = {
        {"Text/HTML", "text/html", 0},
        {"abcd", "abc", 1},
        {"abc", "abcd", -1},
        {"abc", "abd", -1},
        {"b", "A", 1},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        const int r = HTStrCaseComp(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because the table fixes just the direction of the
        // difference.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(HTStrCaseComp("abcd", "abc"), 1);
    EXPECT_EQ(HTStrCaseComp("abc", "abcd"), -1);
    EXPECT_EQ(HTStrNCaseComp("HTTP/1.0 200", "http/9.9", 5), 0);
    // The limit of 5 lies past both ends. At index 2 the first string has its NUL and the second a
    // 'c', so the result is 0 - 'c'.
    EXPECT_EQ(HTStrNCaseComp("ab", "abc", 5), -'c');
    EXPECT_EQ(HTStrNCaseComp("ab", "ab", 5), 0);
    EXPECT_EQ(HTStrNCaseComp("xyz", "abc", 0), 0);
}

TEST(HTString, CopyAndConcatenate) {
    char* s = nullptr;
    HTSACopy(&s, "one");
    EXPECT_STREQ(s, "one");
    HTSACat(&s, " two");
    EXPECT_STREQ(s, "one two");
    HTSACat(&s, "");
    HTSACat(&s, nullptr);
    EXPECT_STREQ(s, "one two");
    HTSACopy(&s, nullptr);
    EXPECT_EQ(s, nullptr);
    // Appending an empty text to a null pointer leaves it null, whereas a non-empty text creates
    // the string.
    HTSACat(&s, "");
    EXPECT_EQ(s, nullptr);
    HTSACat(&s, "fresh");
    EXPECT_STREQ(s, "fresh");
    std::free(s);
}

TEST(HTString, CopyAndConcatenateOntoThemselves) {
    char* s = nullptr;
    HTSACopy(&s, "a string long enough to be worth reusing");
    HTSACopy(&s, s);
    EXPECT_STREQ(s, "a string long enough to be worth reusing");
    // The source lies inside the string being replaced, so the old storage must stay readable
    // until the copy is made.
    HTSACopy(&s, s + 2);
    EXPECT_STREQ(s, "string long enough to be worth reusing");
    HTSACopy(&s, "abc");
    HTSACat(&s, s);
    EXPECT_STREQ(s, "abcabc");
    // Offset 4 of "abcabc" is "bc", which gives "abcabcbc".
    HTSACat(&s, s + 4);
    EXPECT_STREQ(s, "abcabcbc");
    // Large enough that growing the string moves it.
    std::string expected(5000, 'x');
    HTSACopy(&s, expected.c_str());
    for (int i = 0; i < 3; ++i) {
        // Source and target are the same block, so a source pointer kept across a move would
        // dangle. Three doublings take 5000 characters to 40000.
        HTSACat(&s, s);
        expected += expected;
    }
    EXPECT_EQ(std::string(s), expected);
    std::free(s);
}

TEST(HTString, NextFieldSplitsWordsAndQuotedPhrases) {
    char line[] = "  word  \"a quoted phrase\"   second   ";
    char* cursor = line;
    std::vector<std::string> fields;
    while (char* f = HTNextField(&cursor)) fields.emplace_back(f);
    EXPECT_EQ(fields, (std::vector<std::string>{"word", "a quoted phrase", "second"}));
}

TEST(HTString, NextFieldKeepsBackslashesAndRunsToTheEnd) {
    char line[] = "\"say \\\"hi\\\" now\" \"unterminated rest";
    char* cursor = line;
    // A quote after a backslash does not close the phrase, and the backslash stays in the field.
    EXPECT_STREQ(HTNextField(&cursor), "say \\\"hi\\\" now");
    EXPECT_STREQ(HTNextField(&cursor), "unterminated rest");
    // The cursor rests on the final NUL, not beyond it, which lets the next call report the end
    // with null.
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(HTNextField(&cursor), nullptr);
}

}  // namespace
