// The "CCIout" stream: documents of a registered type are collected in a
// private temporary file and sent to the type's clients when they end.
#include "CciFixture.h"

#include "access/HTAtom.h"
#include "access/HText.h"
#include "RecordingStream.h"
#include "ScriptedBridge.h"
#include "app/load/vl_fetch.h"
#include "app/vl_resources.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using ccitest::Client;
using ccitest::serve;
using testsupport::RecordingStream;

namespace {

// These tests ask the stream stack for the stream of a document to be presented, drive it by hand
// through its isa table, and read what reaches the sockets of connected clients. A client's SEND
// OUTPUT decides whether the stack answers with the "CCIout" stream or with an ordinary presenter.
// The resource for temporary files points at a directory of the fixture's own, so counting its
// entries shows whether a stream removed its file. The bridge collects the messages the
// application raises.
class CciOutput : public ccitest::Server {
protected:
    void SetUp() override {
        Server::SetUp();
        // The resource is a bare global pointer. TearDown puts the old value back before the
        // fixture's members are destroyed, so later code does not read a path that went with them.
        savedTmp_ = vl_resources.tmpDirectory;
        vl_resources.tmpDirectory = const_cast<char*>(tmp.path().c_str());
    }
    void TearDown() override {
        vl_resources.tmpDirectory = savedTmp_;
        Server::TearDown();
    }

    // The stream the stack builds for a document of `type` to be shown.
    HTStream* presentStream(const char* type, HTStream* sink) {
        return HTStreamStack(HTAtom_for(type), HTAtom_for("www/present"), 0, sink, nullptr);
    }
    // Frees a presenter's stream and the text buffer it left current.
    static void dropPresenter(HTStream* stream) {
        // The stream goes first, then the text it built, which outlives it in the global
        // vl_current_htext. Without the reset to null, the next presenter would find a pointer to
        // a freed record.
        stream->isa->free(stream);
        if (vl_current_htext) {
            vl_htext_clear(vl_current_htext);
            vl_htext_free_record(vl_current_htext);
            vl_current_htext = nullptr;
        }
    }
    // Counts entries directly in the directory, of whatever kind and name, so a test need not know
    // how the stream names its file.
    int filesInTmp() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
            (void)entry;
            ++count;
        }
        return count;
    }

    testsupport::TempDir tmp;
    testsupport::ScriptedBridge bridge;

private:
    char* savedTmp_ = nullptr;
};

// The 302 transfer a client received, data included.
std::string transfer(Client& client, const std::string& type, std::size_t length) {
    std::string out;
    out += client.line().value_or("<none>") + "|";
    out += client.line().value_or("<none>") + "|";
    out += client.line().value_or("<none>") + "|";
    // The data is taken by count, not by line, since it may hold line feeds and NUL bytes.
    out += client.bytes(length);
    (void)type;
    return out;
}

std::string expectedTransfer(const std::string& type, const std::string& data) {
    // The bars stand for the line ends that transfer() replaces; the blank after the type and
    // after the length is part of the protocol. For "hello" as text/html this gives "302 Send Data
    // Output|Content-Type: text/html |Content-Length: 5 |hello".
    return "302 Send Data Output|Content-Type: " + type + " |Content-Length: " + std::to_string(data.size()) +
           " |" + data;
}

TEST_F(CciOutput, ARegisteredTypeGoesToEveryClientOfItAndLeavesNoFile) {
    auto a = connect();
    auto b = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(b->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");

    RecordingStream sink;
    HTStream* stream = presentStream("text/html", &sink);
    ASSERT_NE(stream, nullptr);
    ASSERT_STREQ(stream->isa->name, "CCIout");
    // The downcast is valid only because the name was asserted just before; another presenter's
    // stream has a different layout.
    const auto* cci = static_cast<vl_cci_stream*>(stream);
    struct stat info {};
    ASSERT_EQ(stat(cci->file_name, &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::filesystem::path(cci->file_name).parent_path(), tmp.path());

    // A NUL at index 5 would cut the block short wherever it was handled as a C string. The three
    // put calls add 6, 1 and 70000 bytes, so the announced length has to be 70007.
    std::string block(70000, 'x');
    block[5] = '\0';
    stream->isa->put_string(stream, "<html>");
    stream->isa->put_character(stream, '\n');
    stream->isa->put_block(stream, block.data(), static_cast<int>(block.size()));
    stream->isa->end_document(stream);
    stream->isa->free(stream);
    const std::string data = "<html>\n" + block;
    EXPECT_EQ(transfer(*a, "text/html", data.size()), expectedTransfer("text/html", data));
    EXPECT_EQ(transfer(*b, "text/html", data.size()), expectedTransfer("text/html", data));
    // The transfer was read to its exact length, so any surplus byte or second copy would turn up
    // here.
    EXPECT_EQ(a->drain(), "");
    EXPECT_TRUE(sink.calls.empty());  // nothing is shown
    EXPECT_EQ(filesInTmp(), 0);
}

TEST_F(CciOutput, AnInterruptedDocumentIsNotSentAndLeavesNoFile) {
    auto a = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    RecordingStream sink;
    HTStream* stream = presentStream("text/html", &sink);
    ASSERT_STREQ(stream->isa->name, "CCIout");
    stream->isa->put_string(stream, "half a page");
    stream->isa->handle_interrupt(stream);
    // Counted before the free, which shows that the interrupt itself removes the file. The stream
    // must stay valid until free, and free must cope with the file being gone.
    EXPECT_EQ(filesInTmp(), 0);
    stream->isa->free(stream);  // the loader frees it after the interrupt
    EXPECT_EQ(a->drain(), "");
    EXPECT_EQ(filesInTmp(), 0);
}

TEST_F(CciOutput, AFileThatCouldNotBeWrittenWholeIsReportedNotSent) {
    auto a = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    RecordingStream sink;
    HTStream* stream = presentStream("text/html", &sink);
    ASSERT_STREQ(stream->isa->name, "CCIout");

    // The file may grow to 4 KB only.
    struct rlimit saved {};
    // The limit holds for the whole process, so it is saved here and restored as soon as the
    // stream has finished its document.
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and that is the case under test.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not raise a lowered hard limit.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string block(100000, 'w');
    stream->isa->put_block(stream, block.data(), static_cast<int>(block.size()));
    // The limit is still in force here, so bytes that were buffered until the end of the document
    // meet it as well.
    stream->isa->end_document(stream);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    stream->isa->free(stream);

    // Replies on one connection keep their order, so a transfer sent earlier would be read here in
    // place of the 211.
    EXPECT_EQ(a->ask("DISPLAY"), "211 DISPLAY request received");  // no 302 before it
    ASSERT_EQ(bridge.messages.size(), 1u);
    EXPECT_NE(bridge.messages[0].find("it was not sent"), std::string::npos);
    EXPECT_EQ(filesInTmp(), 0);
}

TEST_F(CciOutput, WithoutATemporaryFileTheSinkTakesTheDocument) {
    auto a = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    vl_resources.tmpDirectory = const_cast<char*>("/nonexistent/varlin-cci");
    RecordingStream sink;
    // The presentation is filled in by hand and the converter called directly, which leaves the
    // stack's choice of converter out of the test. Getting the very same sink back means the
    // document flows on to it as if no client had asked.
    HTPresentation pres{HTAtom_for("text/html"), HTAtom_for("www/present"), CCIPresent, nullptr, 1, 0, 0};
    EXPECT_EQ(CCIPresent(&pres, nullptr, &sink, pres.rep, 0), &sink);
}

TEST_F(CciOutput, ATypeNoClientAsksForIsPresentedNormally) {
    auto a = connect();
    RecordingStream sink;
    // Three cases follow: no registration yet, a registration for another type, and one that was
    // stopped. Each presenter is dropped before the next is built, because they share the one
    // current text.
    HTStream* before = presentStream("text/html", &sink);
    ASSERT_NE(before, nullptr);
    EXPECT_STRNE(before->isa->name, "CCIout");
    dropPresenter(before);

    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    HTStream* plain = presentStream("text/plain", &sink);
    ASSERT_NE(plain, nullptr);
    EXPECT_STRNE(plain->isa->name, "CCIout");
    dropPresenter(plain);

    EXPECT_EQ(a->ask("SEND OUTPUT STOP text/html"), "215 Send OUTPUT disabled");
    HTStream* after = presentStream("text/html", &sink);
    ASSERT_NE(after, nullptr);
    EXPECT_STRNE(after->isa->name, "CCIout");
    dropPresenter(after);
}

TEST_F(CciOutput, RebuiltTypeTablesGetTheRegistrationsBack) {
    auto a = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    // This empties the conversion table but not the server's list of registrations, from which the
    // restore call builds the entries again.
    HTFormatDeleteAll();
    EXPECT_EQ(ccitest::cciConversions("text/html"), 0);
    vl_cci_restore_conversions();
    // Exactly one, since one registration stands behind it; a restore that added entries twice
    // would show 2.
    EXPECT_EQ(ccitest::cciConversions("text/html"), 1);
    RecordingStream sink;
    HTStream* stream = presentStream("text/html", &sink);
    ASSERT_STREQ(stream->isa->name, "CCIout");
    // Interrupting ends the stream without a transfer, so the client's socket stays empty for the
    // second round.
    stream->isa->handle_interrupt(stream);
    stream->isa->free(stream);

    // Reloading the type configuration puts them back by itself.
    EXPECT_EQ(vl_reload_config(), 1);
    EXPECT_EQ(ccitest::cciConversions("text/html"), 1);
    HTStream* again = presentStream("text/html", &sink);
    ASSERT_STREQ(again->isa->name, "CCIout");
    again->isa->handle_interrupt(again);
    again->isa->free(again);
}

}  // namespace
