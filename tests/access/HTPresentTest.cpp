#include "access/HTPresent.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using streamtest::FreshState;
using streamtest::takeCurrentText;

const std::string kNul(1, '\0');

class HTPresentTest : public ::testing::Test {
protected:
    FreshState fresh;
};

void writeAndEnd(HTStream* s, const std::string& data) {
    if (!data.empty()) s->isa->put_block(s, data.data(), static_cast<int>(data.size()));
    s->isa->end_document(s);
    s->isa->free(s);
}

TEST_F(HTPresentTest, EmptyDocumentsLeaveTheTokenOrNothingButTheNul) {
    writeAndEnd(HTPlainPresent(nullptr, nullptr, nullptr, nullptr, 0), "");
    EXPECT_EQ(takeCurrentText(), "<PLAINTEXT>\n" + kNul);
    writeAndEnd(HTVarlinHTMLPresent(nullptr, nullptr, nullptr, nullptr, 0), "");
    EXPECT_EQ(takeCurrentText(), kNul);
}

TEST_F(HTPresentTest, EveryWriteIsAppendedUnchanged) {
    HTStream* s = HTVarlinHTMLPresent(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_STREQ(s->isa->name, "SocketWriter");
    s->isa->put_character(s, '<');
    s->isa->put_string(s, "b>");
    s->isa->put_block(s, "x\0y", 3);
    writeAndEnd(s, "</b>");
    EXPECT_EQ(takeCurrentText(), std::string("<b>x\0y</b>", 10) + kNul);
}

TEST_F(HTPresentTest, TheBufferIsCurrentFromTheStartAndTheLatestWins) {
    HTStream* first = HTPlainPresent(nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(vl_current_htext, nullptr);
    char* firstStorage = vl_current_htext->text;  // as the application would take it
    HTStream* second = HTVarlinHTMLPresent(nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(vl_htext_length(vl_current_htext), 0);
    EXPECT_STREQ(firstStorage, "<PLAINTEXT>\n");  // the old text survives its record
    std::free(firstStorage);
    first->isa->free(first);  // releasing an uncompressed presenter leaves its buffer alone
    writeAndEnd(second, "<p>");
    EXPECT_EQ(takeCurrentText(), "<p>" + kNul);
}

TEST_F(HTPresentTest, AnInterruptLeavesAnEmptyBuffer) {
    HTStream* s = HTVarlinHTMLPresent(nullptr, nullptr, nullptr, nullptr, 0);
    s->isa->put_string(s, "<h1>half");
    s->isa->handle_interrupt(s);
    EXPECT_EQ(vl_htext_length(vl_current_htext), 0);
    EXPECT_EQ(vl_htext_text(vl_current_htext), nullptr);
    s->isa->free(s);
}

TEST_F(HTPresentTest, CompressedPlainTextGetsItsTokenWhenReleased) {
    HTStream* s = HTPlainPresent(nullptr, nullptr, nullptr, nullptr, 2);
    s->isa->put_string(s, "data");
    s->isa->end_document(s);
    EXPECT_EQ(std::string(vl_htext_text(vl_current_htext)), "data");  // no token yet
    s->isa->free(s);
    const std::string text = takeCurrentText();
    EXPECT_EQ(text.rfind("<PLAINTEXT>\n", 0), 0u);
}

}  // namespace
