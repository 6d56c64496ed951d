/*
 * Checks which record HTStreamStack and HTStackValue choose from the list HTConversions, using
 * converters that do nothing but log their arguments and return a recording stream. A test
 * registers records, asks for a stream from one format to another, and then reads the log or the
 * class name of the stream it got. The log and the streams made are shared by the whole namespace,
 * because a converter is a plain function that carries no test state. HTFormatTest therefore
 * empties both before each test.
 */
#include "access/HTFormat.h"
#include "access/HTFWriter.h"
#include "platform/Platform.h"
#include "RecordingStream.h"
#include "StreamTestSupport.h"

#include <cstdio>
#include <unistd.h>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using streamtest::FreshState;
using testsupport::RecordingStream;

// What a converter was asked for, and the stream it made.
struct ConverterCall {
    std::string converter;
    std::string rep_out;  // of the record it received
    std::string format_in;
    int compressed;
    HTStream* sink;
};

std::vector<ConverterCall> converterCalls;
// A deque, since the converters hand out pointers to its elements: adding at the end leaves
// earlier elements in place, which a vector would not promise.
std::deque<RecordingStream> madeStreams;

// Shared body of both converters. The atom names are copied into strings at once, so a test can
// read them after the call whatever has become of `pres`.
HTStream* record(const char* converter, HTPresentation* pres, HTStream* sink, HTAtom* format_in,
                 int compressed) {
    converterCalls.push_back(
        {converter, HTAtom_name(pres->rep_out), HTAtom_name(format_in), compressed, sink});
    return &madeStreams.emplace_back(converter);
}

HTStream* converterA(HTPresentation* pres, HTParentAnchor*, HTStream* sink, HTAtom* in, int c) {
    return record("A", pres, sink, in, c);
}
HTStream* converterB(HTPresentation* pres, HTParentAnchor*, HTStream* sink, HTAtom* in, int c) {
    return record("B", pres, sink, in, c);
}

HTAtom* atom(const char* name) { return HTAtom_for(name); }

class HTFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        converterCalls.clear();
        madeStreams.clear();
    }
    // gtest calls this before it destroys the fixture, so the made streams go while `sink` and
    // `fresh` still exist.
    void TearDown() override { madeStreams.clear(); }
    FreshState fresh;
    RecordingStream sink;
};

TEST_F(HTFormatTest, ConversionsStandBeforePresentations) {
    // This wildcard covers text/html too, so the first request below has two candidates and the
    // conversion has to win although it was registered second.
    HTSetPresentation("text/*", "xv %s", 1.0f, 3.0f, 0.0f);
    HTSetConversion("text/html", "www/present", converterA, 1.0f, 0.0f, 0.0f);

    HTStream* html = HTStreamStack(atom("text/html"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_EQ(converterCalls.size(), 1u);
    EXPECT_EQ(html, &madeStreams.back());

    // Only the wildcard viewer fits this type. It gives a FileWriter, which is not among
    // madeStreams, so the test frees it itself.
    HTStream* other = HTStreamStack(atom("text/x-other"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->isa->name, "FileWriter");
    other->isa->free(other);
}

TEST_F(HTFormatTest, AnApplicationConversionIsFoundBeforeAViewer) {
    HTSetPresentation("image/gif", "xv %s", 1.0f, 3.0f, 0.0f);
    HTSetConversion("image/gif", "www/present", converterB, 1.0f, 0.0f, 0.0f);
    HTStreamStack(atom("image/gif"), atom("www/present"), 2, &sink, nullptr);
    ASSERT_EQ(converterCalls.size(), 1u);
    EXPECT_EQ(converterCalls[0].converter, "B");
    EXPECT_EQ(converterCalls[0].compressed, 2);
    EXPECT_EQ(converterCalls[0].sink, &sink);
}

// No record here has www/other as its output; the special command alone makes the request succeed.
TEST_F(HTFormatTest, TheInternalPresenterTakesItsTypeWhateverTheWantedOutput) {
    HTSetPresentation("application/x-tex", "varlin-internal-present", 1.0f, 3.0f, 0.0f);
    HTStream* s = HTStreamStack(atom("application/x-tex"), atom("www/other"), 0, &sink, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->isa->name, "SocketWriter");
    s->isa->put_string(s, "\\section");
    s->isa->end_document(s);
    s->isa->free(s);
    // The length is given so that the closing NUL is compared as well: 12 bytes of tag and line
    // feed, 8 of "\section" and the NUL make 21.
    EXPECT_EQ(streamtest::takeCurrentText(), std::string("<PLAINTEXT>\n\\section\0", 21));
}

TEST_F(HTFormatTest, SourceOrTheInputItselfIsTheSinkAndBuildsNothing) {
    EXPECT_EQ(HTStreamStack(atom("image/gif"), atom("www/source"), 0, &sink, nullptr), &sink);
    EXPECT_EQ(HTStreamStack(atom("image/gif"), atom("image/gif"), 0, &sink, nullptr), &sink);
    // The list is still null, so both calls returned before any lookup could fill it.
    EXPECT_EQ(HTConversions, nullptr);
    EXPECT_FLOAT_EQ(HTStackValue(atom("a/b"), atom("a/b"), 1.0f, 100), 0.0f);
}

TEST_F(HTFormatTest, AnyOutputConversionReceivesTheWantedOutput) {
    HTSetConversion("www/mime", "*", converterA, 1.0f, 0.0f, 0.0f);
    HTStreamStack(atom("www/mime"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_EQ(converterCalls.size(), 1u);
    // The converter sees the output that was asked for in place of the registered "*", so it can
    // tell what to produce.
    EXPECT_EQ(converterCalls[0].rep_out, "www/present");
    EXPECT_EQ(converterCalls[0].format_in, "www/mime");
    // The registered record itself keeps its "*".
    auto* pres = static_cast<HTPresentation*>(HTList_objectAt(HTConversions, 0));
    EXPECT_STREQ(HTAtom_name(pres->rep_out), "*");
}

TEST_F(HTFormatTest, ACandidateWithAnotherOutputIsPassedOver) {
    HTSetConversion("text/plain", "www/present", converterB, 1.0f, 0.0f, 0.0f);
    // Later registrations stand nearer the front of the list, so this record is met first and has
    // to be skipped because of its output.
    HTSetConversion("text/plain", "application/other", converterA, 1.0f, 0.0f, 0.0f);
    HTStreamStack(atom("text/plain"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_EQ(converterCalls.size(), 1u);
    EXPECT_EQ(converterCalls[0].converter, "B");
    // The input fits both records but the output fits neither, and the result is null rather than
    // `sink`.
    EXPECT_EQ(HTStreamStack(atom("text/plain"), atom("www/nowhere"), 0, &sink, nullptr), nullptr);
}

TEST_F(HTFormatTest, WildcardsCoverTheirMajorTypeOrEveryType) {
    struct Case {
        const char* record;
        const char* format;
        bool matches;
    };
    // An exact pair such as text/html with itself is no wildcard match. Formats without a slash
    // ("nonsense", "text") match none of the records here, and neither does a record that is a
    // bare "*". The last row shows that letters after a star are not compared.
    const Case cases[] = {
        {"text/*", "text/html", true}, {"text/*", "image/gif", false},    {"*/*", "image/gif", true},
        {"*/*", "nonsense", false},    {"text/html", "text/html", false}, {"*", "text/html", false},
        {"text/*", "text", false},     {"*x/*y", "any/thing", true},
    };
    for (const Case& c : cases) {
        // Built by hand and passed directly, so the result depends on the two names and not on the
        // list or its order.
        HTPresentation pres{atom(c.record), atom("www/present"), nullptr, nullptr, 1, 0, 0};
        EXPECT_EQ(HTWildcardMatch(&pres, atom(c.format)), c.matches) << c.record << " " << c.format;
    }
}

TEST_F(HTFormatTest, SaveToFileModeSendsEveryInputButMimeToTheFile) {
    std::string path;
    // Only the name is needed: the descriptor is closed at once and the stream below opens the
    // file by its path.
    const int fd = platform::makeTemporaryFile(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    HTSetConversion("text/html", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    HTSetConversion("www/mime", "*", converterB, 1.0f, 0.0f, 0.0f);
    vl_save_to_file = 1;
    // The global points into `path`, so the string must stay alive and unchanged while streams are
    // being made.
    vl_save_to_file_name = path.data();

    HTStream* s = HTStreamStack(atom("text/html"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->isa->name, "FileWriter");
    s->isa->put_block(s, "<H1>saved</H1>", 14);
    s->isa->end_document(s);
    s->isa->free(s);
    EXPECT_TRUE(converterCalls.empty());
    EXPECT_EQ(vl_current_htext, nullptr);  // no text buffer in save-to-file mode

    // Read back after end_document and free, when the writer has finished with the file.
    std::ifstream in(path);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "<H1>saved</H1>");
    std::remove(path.c_str());

    // The mode is still on, yet www/mime reaches its converter. The file was removed just above,
    // which does not matter because converter B only logs the call.
    HTStreamStack(atom("www/mime"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_EQ(converterCalls.size(), 1u);
    EXPECT_EQ(converterCalls[0].converter, "B");
}

TEST_F(HTFormatTest, StackValueNeedsAnExactInput) {
    HTSetConversion("text/*", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(HTStackValue(atom("text/html"), atom("www/present"), 1.0f, 10), -1e30f);
    // A "*" as output is accepted here, unlike the wildcard input above.
    HTSetConversion("text/html", "*", converterA, 0.5f, 2e9f, 1e6f);
    // 0.8 * 0.5 - (2e9 + 1e6 * 3000) / 1e10 = 0.4 - 0.5
    EXPECT_NEAR(HTStackValue(atom("text/html"), atom("www/present"), 0.8f, 3000), -0.1f, 1e-6);
}

TEST_F(HTFormatTest, ARegistrationForStarAloneIsNotEntered) {
    HTSetConversion("text/html", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    HTSetPresentation("*", "varlin-internal-dump", 1.0f, 3.0f, 0.0f);
    HTSetConversion("*", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    // Of the three registrations only text/html is counted; the bare "*" is turned away both as a
    // viewer and as a conversion.
    EXPECT_EQ(HTList_count(HTConversions), 1);
}

TEST_F(HTFormatTest, EachRemovalUndoesOneRegistrationAndSkipsNone) {
    // Two clients registered the same type, next to each other, and a third
    // record between others.
    HTSetConversion("image/gif", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    // With the latest registration in front, the four records end up in the list as A, A, B, A.
    HTSetConversion("image/gif", "www/present", converterB, 1.0f, 0.0f, 0.0f);
    HTSetConversion("image/gif", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    HTSetConversion("image/gif", "www/present", converterA, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(HTList_count(HTConversions), 4);

    // Three records fit, but one call takes out one of them and returns 1. That leaves an A in
    // front, which is why the request below still reaches converter A.
    EXPECT_EQ(HTRemoveConversion("image/gif", "www/present", converterA), 1);
    EXPECT_EQ(HTList_count(HTConversions), 3);
    // The client still registered goes on receiving the type.
    HTStreamStack(atom("image/gif"), atom("www/present"), 0, &sink, nullptr);
    ASSERT_EQ(converterCalls.size(), 1u);
    EXPECT_EQ(converterCalls[0].converter, "A");

    EXPECT_EQ(HTRemoveConversion("image/gif", "www/present", converterA), 1);
    EXPECT_EQ(HTRemoveConversion("image/gif", "www/present", converterA), 1);
    // The three A records are used up, so nothing is removed and the result is 0; B, with the same
    // types, is untouched.
    EXPECT_EQ(HTRemoveConversion("image/gif", "www/present", converterA), 0);
    ASSERT_EQ(HTList_count(HTConversions), 1);
    auto* left = static_cast<HTPresentation*>(HTList_objectAt(HTConversions, 0));
    EXPECT_EQ(left->converter, converterB);
    EXPECT_EQ(HTRemoveConversion("image/never", "www/present", converterB), 0);
}

TEST_F(HTFormatTest, TheBuiltInConversionsAreMadeOnFirstUse) {
    // Nothing was registered, so the list is null and the request itself has it filled. Tests that
    // register a record first do not get the built-in ones, as their exact counts show.
    HTStream* s = HTStreamStack(atom("text/html"), atom("www/present"), 0, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->isa->name, "SocketWriter");
    s->isa->free(s);
    EXPECT_GT(HTList_count(HTConversions), 0);
}

}  // namespace
