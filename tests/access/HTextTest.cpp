/*
 * Checks the growing text buffer that pages are written into, mostly by comparing its size and
 * length fields after each call. Storage is taken in steps of 8192 bytes, and length counts the
 * bytes written, not the NUL kept behind them until finishing adds one that counts. A new buffer
 * becomes the current one through a shared global, so the tests must watch which buffer they still
 * hold. The last test lowers the global document limit and restores it.
 */
#include "access/HText.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using streamtest::FreshState;

class HTextTest : public ::testing::Test {
protected:
    FreshState fresh;
    HText* text = vl_htext_new();
};

// A new buffer has no storage. Finishing it takes the first step of 8192 bytes just for the
// closing NUL.
TEST_F(HTextTest, FinishingAnEmptyBufferLeavesOneCountedNul) {
    EXPECT_EQ(text->size, 0);
    vl_htext_finish(text);
    EXPECT_EQ(text->size, 8192);
    EXPECT_EQ(text->length, 1);
    EXPECT_EQ(text->text[0], '\0');
    EXPECT_EQ(vl_current_htext, text);
}

// 8191 letters and their NUL fill one step exactly. The next letter takes the NUL's place without
// growing, and only the one after it, with 8193 bytes plus a NUL to hold, moves on to 16384.
TEST_F(HTextTest, GrowsInWholeStepsAndKeepsRoomForTheNul) {
    const std::string almostFull(8191, 'a');
    vl_htext_puts(text, almostFull.c_str());
    EXPECT_EQ(text->size, 8192);
    EXPECT_EQ(text->length, 8191);
    EXPECT_EQ(text->text[8191], '\0');

    vl_htext_putc(text, 'b');  // fills the last byte, no NUL after it
    EXPECT_EQ(text->size, 8192);
    EXPECT_EQ(text->length, 8192);

    vl_htext_puts(text, "c");
    EXPECT_EQ(text->size, 16384);
    EXPECT_EQ(text->length, 8193);
    EXPECT_STREQ(text->text + 8191, "bc");
}

// 20000 bytes and a NUL need three steps, 3 * 8192 = 24576. The comparison goes by length, since a
// C string comparison would stop at the NUL at index 10.
TEST_F(HTextTest, BlocksKeepTheirNulBytesAndGrowInSteps) {
    std::string block(20000, 'x');
    block[10] = '\0';
    vl_htext_write(text, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(text->size, 24576);
    EXPECT_EQ(vl_htext_length(text), 20000);
    EXPECT_EQ(std::string(vl_htext_text(text), 20000), block);
    EXPECT_EQ(text->text[20000], '\0');
}

TEST_F(HTextTest, NullArgumentsAreHarmless) {
    vl_htext_puts(text, nullptr);
    vl_htext_write(text, nullptr, 5);
    EXPECT_EQ(text->length, 0);
    EXPECT_EQ(vl_htext_text(nullptr), nullptr);
    EXPECT_EQ(vl_htext_length(nullptr), 0);
    vl_htext_clear(nullptr);
    vl_htext_finish(nullptr);  // makes "no buffer" current
    EXPECT_EQ(vl_current_htext, nullptr);
    // With no buffer current any more, the test frees its own record.
    vl_htext_free_record(text);
}

TEST_F(HTextTest, ClearingEmptiesTheBufferButKeepsItUsable) {
    vl_htext_puts(text, "gone");
    vl_htext_clear(text);
    EXPECT_EQ(text->text, nullptr);
    EXPECT_EQ(text->size, 0);
    EXPECT_EQ(text->length, 0);
    vl_htext_puts(text, "again");
    EXPECT_STREQ(vl_htext_text(text), "again");
}

TEST_F(HTextTest, ANewBufferReplacesTheCurrentOneButLeavesItsText) {
    vl_htext_puts(text, "kept");
    // Saved because the text is read and freed through this pointer once the buffer has been
    // replaced.
    char* storage = text->text;  // the taker of the first text
    HText* second = vl_htext_new();
    EXPECT_EQ(vl_current_htext, second);
    EXPECT_STREQ(storage, "kept");
    std::free(storage);
}

TEST_F(HTextTest, AnchorHelpersWriteTheAnchorMarks) {
    vl_htext_put_anchor(text, "/a/b.html");
    vl_htext_puts(text, "b");
    vl_htext_end_anchor(text);
    EXPECT_STREQ(vl_htext_text(text), "<A HREF=\"/a/b.html\">b</A>");
}

// Quotes and angle brackets are percent-escaped, so the attribute cannot be closed early. The
// ampersand becomes an entity, or "&lt" would be read as "<"; "?" and "=" stay.
TEST_F(HTextTest, AnAnchorUrlCannotLeaveItsAttribute) {
    vl_htext_put_anchor(text, "/x\"><B>y?a=1&lt=2");
    EXPECT_STREQ(vl_htext_text(text), "<A HREF=\"/x%22%3E%3CB%3Ey?a=1&amp;lt=2\">");
}

// Text beyond the document bound is dropped, whichever call writes it; the
// user is told once and the finished buffer ends with a notice.
TEST_F(HTextTest, TextBeyondTheDocumentBoundIsDroppedAndSaidOnce) {
    testsupport::ScriptedBridge bridge;
    // The destructor restores the global limit however the test is left.
    struct Limit {
        long long saved = HTDocumentLimit;
        ~Limit() { HTDocumentLimit = saved; }
    } limit;
    // Not a multiple of the 3000-byte block: three blocks make 9000, the fourth is cut after 1000
    // bytes and the fifth is dropped whole.
    HTDocumentLimit = 10000;
    const std::string block(3000, 'b');
    const struct {
        const char* name;
        void (*write)(HText*, const std::string&);
    } writers[] = {
        {"write",
         [](HText* t, const std::string& b) { vl_htext_write(t, b.data(), static_cast<int>(b.size())); }},
        {"puts", [](HText* t, const std::string& b) { vl_htext_puts(t, b.c_str()); }},
        {"putc",
         [](HText* t, const std::string& b) {
             for (const char c : b) vl_htext_putc(t, c);
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        bridge.messages.clear();
        HText* t = vl_htext_new();
        for (int i = 0; i < 5; ++i) writer.write(t, block);
        EXPECT_EQ(vl_htext_length(t), 10000);
        EXPECT_EQ(bridge.messages.size(), 1u);
        // The notice is added beyond the limit, so the length is read again afterwards.
        vl_htext_finish(t);
        const std::string text(vl_htext_text(t), static_cast<std::size_t>(vl_htext_length(t)));
        EXPECT_EQ(text.substr(0, 10000), std::string(10000, 'b'));
        EXPECT_NE(text.find("stopped reading this document here"), std::string::npos);
        EXPECT_EQ(text.back(), '\0');
        // Releases the text before the next round, because a new buffer leaves the replaced one's
        // text alone.
        vl_htext_clear(t);
    }
    // The fixture's first buffer was replaced in the loop, so its pointer is moved to the current
    // one.
    text = vl_current_htext;
}

}  // namespace
