/*
 * Drives the object that turns structured calls (elements, text, entities) into HTML in the
 * application's text buffer, and compares that HTML byte for byte. The calls go through the class
 * table of the page; the text is taken from the buffer after the page is freed. Calls differ in
 * what they escape: put_string writes mark-up as it is, while HTML_putText and the attribute
 * values are escaped. A page may also have a target stream, which is told of the end but gets none
 * of the text.
 */
#include "access/HTML.h"
#include "EveryByte.h"
#include "RecordingStream.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using streamtest::FreshState;
using streamtest::takeCurrentText;
using testsupport::RecordingStream;

const std::string kNul(1, '\0');

class HTMLTest : public ::testing::Test {
protected:
    FreshState fresh;
    // Members are set up in the order they are declared, so the page must stand before the
    // reference to its class table.
    HTStructured* page = HTML_new(nullptr, HTAtom_for("www/present"), nullptr);
    const HTStructuredClass& ops = *page->isa;

    // The address goes into attribute slot 0, which is HREF for A and SRC for IMG; null marks the
    // attribute as absent.
    void start(int element, const char* href = nullptr) {
        const bool present[] = {href != nullptr};
        const char* value[] = {href};
        ops.start_element(page, element, present, value);
    }
    // Frees the page and returns what it wrote.
    std::string finish() {
        ops.free(page);
        // Tells TearDown that the page is gone, so that it is not freed twice.
        page = nullptr;
        return takeCurrentText();
    }
    void TearDown() override {
        if (page) ops.free(page);
    }
};

TEST_F(HTMLTest, ElementsAreWrittenBackToBackAsHtml) {
    EXPECT_STREQ(ops.name, "text/html");
    start(HTML_TITLE);
    ops.put_string(page, "x");
    ops.end_element(page, HTML_TITLE);
    start(HTML_H1);
    ops.end_element(page, HTML_H1);
    // DL and DT are left open, and freeing the page adds no end tags for them. The blank line
    // comes from H1 and DL, which each write a line feed there.
    start(HTML_DL);
    start(HTML_DT);
    EXPECT_EQ(finish(), "<TITLE>x</TITLE>\n<H1></H1>\n\n<DL>\n\n<DT> " + kNul);
}

TEST_F(HTMLTest, EveryElementWithATextWritesItsOwn) {
    // Start and end are called for each entry, also for elements such as P and LI whose end writes
    // nothing. B and VAR write no text, and neither do the numbers just outside the table, -1 and
    // HTML_ELEMENTS.
    const std::pair<int, std::string> cases[] = {
        {HTML_ADDRESS, "<ADDRESS></ADDRESS>\n"},
        {HTML_BLOCKQUOTE, "<BLOCKQUOTE></BLOCKQUOTE>\n"},
        {HTML_DD, "\n<DD> "},
        {HTML_DIR, "\n<DIR>\n\n</DIR>\n"},
        {HTML_H6, "<H6></H6>\n"},
        {HTML_ISINDEX, "<ISINDEX>\n"},
        {HTML_LI, "\n<LI> "},
        {HTML_LISTING, "<LISTING></LISTING>\n"},
        {HTML_MENU, "\n<MENU>\n\n</MENU>\n"},
        {HTML_OL, "\n<OL>\n\n</OL>\n"},
        {HTML_P, "<P>\n"},
        {HTML_PRE, "<PRE></PRE>\n"},
        {HTML_UL, "\n<UL>\n\n</UL>\n"},
        {HTML_XMP, "<XMP></XMP>\n"},
        {HTML_B, ""},
        {HTML_VAR, ""},
        {-1, ""},
        {HTML_ELEMENTS, ""},
    };
    for (const auto& [element, text] : cases) {
        start(element);
        ops.end_element(page, element);
    }
    // All elements go into one page, so the comparison is with the joined texts in the same order.
    std::string all;
    for (const auto& [element, text] : cases) all += text;
    EXPECT_EQ(finish(), all + kNul);
}

TEST_F(HTMLTest, AnchorAndImageUrlsAreSimplifiedAndKeptInTheirAttribute) {
    // "." is dropped and "b/.." cancels out, which leaves "/a/c".
    start(HTML_A, "/a/./b/../c");
    ops.put_string(page, "c");
    ops.end_element(page, HTML_A);
    // An anchor without an address still writes an empty HREF, whereas the IMG without one further
    // down writes nothing.
    start(HTML_A);
    ops.end_element(page, HTML_A);
    start(HTML_IMG, "/icons/./x.xbm");
    start(HTML_IMG);
    // The quote and the angle brackets become percent codes and "&" an entity, so the value cannot
    // leave its attribute.
    start(HTML_A, "/q?a=1&b=\"2\"><script>");
    EXPECT_EQ(finish(),
              "<A HREF=\"/a/c\">c</A><A HREF=\"\"></A><IMG SRC=\"/icons/x.xbm\">"
              "<A HREF=\"/q?a=1&amp;b=%222%22%3E%3Cscript%3E\">" +
                  kNul);
}

TEST_F(HTMLTest, EntitiesShowAsTheirCharacters) {
    for (const int entity : std::initializer_list<int>{
             HTML_ENT_AElig, HTML_ENT_Agrave, HTML_ENT_ETH, HTML_ENT_THORN, HTML_ENT_Yacute, HTML_ENT_aacute,
             HTML_ENT_eth, HTML_ENT_szlig, HTML_ENT_thorn, HTML_ENT_yuml, HTML_ENT_amp, HTML_ENT_lt,
             HTML_ENT_gt, -1, HTML_ENTITIES})
        ops.put_entity(page, entity);
    // The letters are single Latin-1 bytes, while the three mark-up characters stay entities. The
    // two numbers out of range add nothing.
    EXPECT_EQ(finish(), "\xC6\xC0\xD0\xDE\xDD\xE1\xF0\xDF\xFE\xFF&amp;&lt;&gt;" + kNul);
}

TEST_F(HTMLTest, OutsideTextIsEscapedButMarkUpWrittenAsSuch) {
    ops.put_string(page, "<H2>");
    HTML_putText(page, "a <b> & c.txt");
    ops.put_block(page, "xyz", 3);
    ops.put_character(page, '!');
    // After PLAINTEXT a reader no longer interprets mark-up, so from here on HTML_putText and
    // put_entity write the bare characters.
    start(HTML_PLAINTEXT);
    HTML_putText(page, "<as is>");
    ops.put_entity(page, HTML_ENT_lt);
    EXPECT_EQ(finish(), "<H2>a &lt;b&gt; &amp; c.txtxyz!<PLAINTEXT><as is><" + kNul);
    EXPECT_EQ(HTML_escapeText("\"q\" & <t>"), "\"q\" &amp; &lt;t&gt;");
}

TEST(HTMLEscape, EveryByteOfTextAndOfAnAttribute) {
    using Changed = std::map<char, std::string>;
    EXPECT_EQ(testsupport::changedBytes(HTML_escapeText),
              (Changed{{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}}));
    // The double quote is on this list and not on the one for text, because only inside an
    // attribute would it end something.
    EXPECT_EQ(testsupport::changedBytes(HTML_escapeAttribute),
              (Changed{{'"', "%22"}, {'&', "&amp;"}, {'<', "%3C"}, {'>', "%3E"}}));
    EXPECT_EQ(HTML_escapeAttribute("a\"b&c<d>e"), "a%22b&amp;c%3Cd%3Ee");
}

TEST_F(HTMLTest, APageWithoutOutputMakesNoBuffer) {
    ops.end_document(page);
    ops.free(page);
    page = nullptr;
    // Starts as true, so the check below passes only if the call has set it.
    bool exists = true;
    takeCurrentText(&exists);
    EXPECT_FALSE(exists);
}

TEST_F(HTMLTest, TheTargetOnlyHearsTheEndOrTheInterrupt) {
    RecordingStream target;
    // The fixture's own page stays unused; having written nothing, it adds nothing to the buffer.
    HTStructured* withTarget = HTML_new(nullptr, nullptr, &target);
    withTarget->isa->put_string(withTarget, "text");
    withTarget->isa->end_document(withTarget);
    withTarget->isa->free(withTarget);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"end_document", "free"}));
    EXPECT_EQ(takeCurrentText(), "text" + kNul);

    RecordingStream interrupted;
    withTarget = HTML_new(nullptr, nullptr, &interrupted);
    withTarget->isa->put_string(withTarget, "half");
    withTarget->isa->handle_interrupt(withTarget);
    EXPECT_EQ(interrupted.calls, (std::vector<std::string>{"handle_interrupt"}));
    // The interrupt empties the buffer that "half" had created, and passes itself on to the
    // target.
    EXPECT_EQ(vl_htext_length(vl_current_htext), 0);
    withTarget->isa->free(withTarget);  // after an interrupt free only releases
    EXPECT_EQ(interrupted.calls, (std::vector<std::string>{"handle_interrupt", "free"}));
    EXPECT_EQ(vl_htext_length(vl_current_htext), 0);
}

// The message reaches the user unaltered, and the fixed result -1 lets a caller return it as its
// own.
TEST_F(HTMLTest, LoadErrorsAreShownAndReturnMinusOne) {
    testsupport::ScriptedBridge bridge;
    EXPECT_EQ(HTLoadError(nullptr, 501, "Sorry, can't convert from a/b to c/d."), -1);
    EXPECT_EQ(bridge.messages, (std::vector<std::string>{"Sorry, can't convert from a/b to c/d."}));
}

}  // namespace
