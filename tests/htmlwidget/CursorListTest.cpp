/*
 * Pins down a list of untyped pointers that carries its own cursor. The fixture gives each of its
 * tests a fresh list whose entries are the addresses of the fixture's own ints, so results are
 * compared by address. Calls such as First, Seek and Remove move the cursor as well as return a
 * value, which makes the order of calls inside a test part of what it checks. The last test passes
 * a null list instead.
 */
#include "htmlwidget/core/CursorList.h"

#include <gtest/gtest.h>

namespace {

struct CursorListTest : ::testing::Test {
    // The entries point at members of this object, so freeing the list must leave the data alone.
    CursorList* list = CursorListNew();
    int a = 1, b = 2, c = 3;
    ~CursorListTest() override { CursorListFree(list); }
    void fill() {
        CursorListAppend(list, &a);
        CursorListAppend(list, &b);
        CursorListAppend(list, &c);
    }
};

TEST_F(CursorListTest, EmptyListHasNoEntries) {
    EXPECT_EQ(CursorListFirst(list), nullptr);
    EXPECT_EQ(CursorListLast(list), nullptr);
    EXPECT_EQ(CursorListCurrent(list), nullptr);
    EXPECT_EQ(CursorListLength(list), 0);
    EXPECT_EQ(CursorListAt(list, 0), nullptr);
}

TEST_F(CursorListTest, AppendMakesTheNewEntryCurrent) {
    fill();
    EXPECT_EQ(CursorListCurrent(list), &c);
    EXPECT_EQ(CursorListLength(list), 3);
    EXPECT_EQ(CursorListFirst(list), &a);
    EXPECT_EQ(CursorListLast(list), &c);
    // Appending left the cursor on c, so one step back gives b.
    EXPECT_EQ(CursorListBack(list), &b);
}

TEST_F(CursorListTest, ForwardPastTheTailLosesTheCursorUntilFirst) {
    fill();
    CursorListLast(list);
    EXPECT_EQ(CursorListForward(list), nullptr);
    // The cursor is already gone here; a second step must neither wrap to a nor come back to c,
    // and stepping back does not recover the tail.
    EXPECT_EQ(CursorListForward(list), nullptr);
    EXPECT_EQ(CursorListCurrent(list), nullptr);
    EXPECT_EQ(CursorListBack(list), nullptr);
    EXPECT_EQ(CursorListFirst(list), &a);
}

TEST_F(CursorListTest, RemovingDuringAWalkLeavesTheCursorOnTheSuccessor) {
    fill();
    EXPECT_EQ(CursorListFirst(list), &a);
    EXPECT_EQ(CursorListRemove(list, &a), 1);
    EXPECT_EQ(CursorListCurrent(list), &b);
    // Removing c takes the cursor off b, although b stays in the list: the cursor goes to the
    // successor of what was removed.
    EXPECT_EQ(CursorListRemove(list, &c), 1);  // the tail: no current entry
    EXPECT_EQ(CursorListCurrent(list), nullptr);
    EXPECT_EQ(CursorListLength(list), 1);
    EXPECT_EQ(CursorListFirst(list), &b);
    EXPECT_EQ(CursorListLast(list), &b);
}

TEST_F(CursorListTest, DeleteWhileWalkingVisitsEveryEntry) {
    fill();
    int visited = 0;
    // The loop header has no step, because after a removal the cursor already stands on the
    // successor and a Forward would skip it. Here a is removed and b becomes current, b is kept
    // and Forward gives c, and removing c leaves null.
    for (void* d = CursorListFirst(list); d;) {
        ++visited;
        if (d != &b) {
            CursorListRemove(list, d);
            d = CursorListCurrent(list);
        } else {
            d = CursorListForward(list);
        }
    }
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(CursorListLength(list), 1);
    EXPECT_EQ(CursorListFirst(list), &b);
}

TEST_F(CursorListTest, AbsentDataLoseTheCursor) {
    fill();
    int other = 9;
    EXPECT_EQ(CursorListRemove(list, &other), 0);
    EXPECT_EQ(CursorListCurrent(list), nullptr);
    // Puts the cursor back on a, so that the null below comes from the failed Seek and not from
    // the failed Remove.
    CursorListFirst(list);
    EXPECT_EQ(CursorListSeek(list, &other), 0);
    EXPECT_EQ(CursorListCurrent(list), nullptr);
    EXPECT_EQ(CursorListSeek(list, &b), 1);
    EXPECT_EQ(CursorListCurrent(list), &b);
}

TEST_F(CursorListTest, TheSameDatumTwiceIsRemovedFromTheHeadFirst) {
    CursorListAppend(list, &a);
    CursorListAppend(list, &b);
    CursorListAppend(list, &a);
    // The list a, b, a becomes b, a; only one entry goes per call, so a third removal finds
    // nothing.
    EXPECT_EQ(CursorListRemove(list, &a), 1);
    EXPECT_EQ(CursorListFirst(list), &b);
    EXPECT_EQ(CursorListLast(list), &a);
    EXPECT_EQ(CursorListRemove(list, &a), 1);
    EXPECT_EQ(CursorListRemove(list, &a), 0);
    EXPECT_EQ(CursorListLength(list), 1);
}

TEST_F(CursorListTest, AtCountsFromZeroAndClampsNegativeIndexes) {
    fill();
    EXPECT_EQ(CursorListAt(list, 1), &b);
    EXPECT_EQ(CursorListCurrent(list), &b);
    EXPECT_EQ(CursorListAt(list, -4), &a);
    // Index 3 equals the length and is already out of range; only the low side is clamped.
    EXPECT_EQ(CursorListAt(list, 3), nullptr);
    EXPECT_EQ(CursorListAt(list, 10), nullptr);
}

TEST(CursorListNull, NullListsAreHarmless) {
    EXPECT_EQ(CursorListFirst(nullptr), nullptr);
    EXPECT_EQ(CursorListLast(nullptr), nullptr);
    EXPECT_EQ(CursorListCurrent(nullptr), nullptr);
    EXPECT_EQ(CursorListForward(nullptr), nullptr);
    EXPECT_EQ(CursorListBack(nullptr), nullptr);
    EXPECT_EQ(CursorListSeek(nullptr, nullptr), 0);
    EXPECT_EQ(CursorListLength(nullptr), 0);
    EXPECT_EQ(CursorListAt(nullptr, 0), nullptr);
    EXPECT_EQ(CursorListAppend(nullptr, nullptr), 0);
    EXPECT_EQ(CursorListRemove(nullptr, nullptr), 0);
    CursorListFree(nullptr);
}

}  // namespace
