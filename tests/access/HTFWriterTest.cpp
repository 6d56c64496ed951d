/*
 * Runs documents through the writer that puts them into files, and checks what becomes of the
 * file: handed to a viewer, offered to the binary-save dialog, named in a reference line, or kept
 * under a name the user gave. The fixture's present() sends data down the stream stack for display
 * and returns the text buffer, while saveAs() does the same in save-to-file mode. Both steer the
 * writer through global flags that stay set afterwards, so a test that changes mode must reset
 * them itself. The scripted bridge supplies temporary names and records messages and dialogs, and
 * the two directories show which files are left. The later tests call the decompression of text
 * buffers and files directly.
 */
#include "access/HTFWriter.h"
#include "access/HTUtils.h"

#include "FileTestSupport.h"
#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace {

using filetest::fileExists;
using filetest::namesIn;
using filetest::RecordingViewer;
using streamtest::FreshState;
using streamtest::takeCurrentText;
using testsupport::ScriptedBridge;
using testsupport::TempDir;

// The NUL is appended as a character because a string literal handed to std::string would end at
// it. It belongs to the expected text: finishing a text buffer adds one.
const std::string kOverride = std::string("<varlin-access-override>\n") + '\0';

// Keeps temporary files and the test's own files in separate directories, so "nothing left behind"
// can be checked as an empty temp while viewers and their records stay in files.
class HTFWriterTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so temp already has its path although it is
    // declared after bridge.
    HTFWriterTest() { bridge.tempDirectory = temp.path(); }

    // Pushes `data` of type `type` through the stack for presentation; the
    // application's text buffer afterwards.
    std::string present(const std::string& type, const std::string& data, int compressed = 0) {
        HTStream* s =
            HTStreamStack(HTAtom_for(type.c_str()), HTAtom_for("www/present"), compressed, nullptr, nullptr);
        EXPECT_NE(s, nullptr);
        // EXPECT_NE only records a failure and carries on, so the null stream has to be caught
        // here before it is used.
        if (!s) return "";
        // Makes sure the type was routed to the file writer; another converter could otherwise
        // pass some of the checks by chance.
        EXPECT_STREQ(s->isa->name, "FileWriter");
        s->isa->put_block(s, data.data(), static_cast<int>(data.size()));
        // The document must be ended before the stream is freed, and the text is read after both,
        // when the writer has nothing more to add.
        s->isa->end_document(s);
        s->isa->free(s);
        return takeCurrentText();
    }
    // Loads `data` into the named file in save-to-file mode.
    void saveAs(const std::string& name, const std::string& data, int compressed = 0) {
        // Left at 1 on return. A test that goes on to present something must set it back to 0
        // first.
        vl_save_to_file = 1;
        // The global keeps a bare pointer into the caller's string, which therefore has to live
        // until the stream is freed.
        vl_save_to_file_name = const_cast<char*>(name.c_str());
        HTStream* s =
            HTStreamStack(HTAtom_for("image/gif"), HTAtom_for("www/present"), compressed, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        s->isa->put_block(s, data.data(), static_cast<int>(data.size()));
        s->isa->end_document(s);
        s->isa->free(s);
    }

    FreshState fresh;
    ScriptedBridge bridge;
    TempDir temp;   // the application's temporary files
    TempDir files;  // viewers, records and saved files
};

// A command with %s gets the quoted name in place; one without reads the file through cat. %%
// becomes %, while other codes such as %t and %{charset} vanish, and an unclosed brace swallows
// the rest. A quote inside the name closes the quoting, adds an escaped quote and reopens it: it's
// becomes 'it'\''s'. The removal is chained behind the viewer and the whole runs in the
// background. The internal reference is no shell command but a line of text for the page.
TEST_F(HTFWriterTest, EndCommandsQuoteTheFileAndExpandOnlyPercentS) {
    const struct {
        const char* command;
        const char* file;
        const char* expected;
    } cases[] = {
        {"xv %s", "/tmp/a.gif", "(xv '/tmp/a.gif' ; /bin/rm -f '/tmp/a.gif') &"},
        {"mpeg_play", "/tmp/a.gif", "((cat '/tmp/a.gif' | mpeg_play); /bin/rm -f '/tmp/a.gif') &"},
        {"cmp %s %s %s", "/t/f", "(cmp '/t/f' '/t/f' '/t/f' ; /bin/rm -f '/t/f') &"},
        {"show 100%% %s", "/t/f", "(show 100% '/t/f' ; /bin/rm -f '/t/f') &"},
        {"view -t %t -c %{charset} %s%", "/t/f", "(view -t  -c  '/t/f' ; /bin/rm -f '/t/f') &"},
        {"view %{unclosed", "/t/f", "((cat '/t/f' | view ); /bin/rm -f '/t/f') &"},
        // Quotes of the command's own are closed around the name.
        {"view '%s' \"%s\"", "/t/f", "(view '''/t/f''' \"\"'/t/f'\"\" ; /bin/rm -f '/t/f') &"},
        {"view %s", "/t/it's; rm -rf $HOME `x`",
         "(view '/t/it'\\''s; rm -rf $HOME `x`' ; /bin/rm -f "
         "'/t/it'\\''s; rm -rf $HOME `x`') &"},
        {"varlin-internal-dump", "/t/f", "(varlin-internal-dump ; /bin/rm -f '/t/f') &"},
        {"varlin-internal-reference", "/t/f", "<varlin-internal-reference \"/t/f\">\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HTTakeString(HTFWriter_endCommand(c.command, c.file), "(null)"), c.expected) << c.command;
    // The expansion alone adds neither the removal nor the background mark.
    EXPECT_EQ(HTTakeString(HTFWriter_expandCommand("a %s b", "x y"), "(null)"), "a 'x y' b");
}

TEST_F(HTFWriterTest, AViewerIsStartedOnAPrivateFileWithTheTypesSuffixWhichIsRemovedAfterwards) {
    const RecordingViewer viewer(files);
    HTSetSuffix(".vlt", "application/x-varlin-test", "binary", 1.0f);
    // %t expands to nothing, so the viewer must receive a bare "-t" as its last argument.
    HTSetPresentation("application/x-varlin-test", (viewer.script + " %s -t %t").c_str(), 1.0f, 3.0f, 0.0f);
    // The length is given because the data holds a NUL: 6 letters, the NUL, 0xff and 5 characters
    // make 13.
    const std::string data("binary\0\xff data", 13);

    EXPECT_EQ(present("application/x-varlin-test", data), kOverride);
    EXPECT_TRUE(bridge.said("Spawning external viewer."));
    ASSERT_TRUE(viewer.ran());
    ASSERT_EQ(bridge.tempNames.size(), 1u);
    // The suffix registered for the type is appended to the name the application supplied, so a
    // viewer that goes by suffixes recognizes the file.
    const std::string file = bridge.tempNames[0] + ".vlt";
    EXPECT_EQ(viewer.args(files), "[" + file + "]\n[-t]\n");
    EXPECT_EQ(viewer.data(files), data);
    // The viewer and the removal run in a background shell, so the file may outlive the viewer's
    // record for a moment.
    EXPECT_TRUE(filetest::waitUntil([&] { return namesIn(temp.path()).empty(); }));
}

// Appended to the temporary name, this suffix would lead out of the temporary directory. The
// writer must drop it and use the bare name.
TEST_F(HTFWriterTest, ASuffixWithASlashIsNotUsed) {
    HTSetSuffix("/../escaped", "image/x-sneaky", "binary", 1.0f);
    // The reference command puts the chosen file name into the page, where the test can read it
    // without starting a program.
    HTSetPresentation("image/x-sneaky", "varlin-internal-reference", 1.0f, 3.0f, 0.0f);
    const std::string shown = present("image/x-sneaky", "x");
    ASSERT_EQ(bridge.tempNames.size(), 1u);
    EXPECT_EQ(shown, "<varlin-internal-reference \"" + bridge.tempNames[0] + "\">\n" + '\0');
    EXPECT_FALSE(fileExists(temp.path() + "/../escaped"));
}

TEST_F(HTFWriterTest, AViewerWithoutPercentSReadsTheDataOnItsInput) {
    const RecordingViewer viewer(files);
    HTSetPresentation("video/x-varlin", viewer.script.c_str(), 1.0f, 3.0f, 0.0f);
    // Without %s the file is piped in by cat, so the viewer sees the data but no arguments.
    EXPECT_EQ(present("video/x-varlin", "frames"), kOverride);
    ASSERT_TRUE(viewer.ran());
    EXPECT_EQ(viewer.args(files), "");
    EXPECT_EQ(viewer.data(files), "frames");
    // A type without a registered suffix gets the temporary name as it is.
    ASSERT_EQ(bridge.tempNames.size(), 1u);
    EXPECT_TRUE(filetest::waitUntil([&] { return !fileExists(bridge.tempNames[0]); }));
}

// The command is wrapped in parentheses with the removal behind it. A trailing & would break that
// syntax and a comment would swallow the removal, so both are cut off first. A # inside quotes or
// in the middle of a word, as in c#d, is no comment and must survive.
TEST_F(HTFWriterTest, MailcapCommandsWithATrailingAmpersandOrACommentStartTheirViewer) {
    struct Case {
        std::string tail;  // after the viewer's name
        std::string args;  // what the viewer receives, %s being the file
    };
    const std::vector<Case> cases = {
        {" %s &", "[%s]\n"},
        {" %s&", "[%s]\n"},
        {" %s # the usual viewer", "[%s]\n"},
        {" %s ; ", "[%s]\n"},
        {" %s & # it's in the background", "[%s]\n"},
        {" '%s' '#kept' \"a # b\" c#d &", "[%s]\n[#kept]\n[a # b]\n[c#d]\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new viewer name for each round keeps the record of an earlier round from passing for
        // this one.
        const RecordingViewer viewer(files, "viewer" + std::to_string(++n));
        // Drops the presentation of the previous round, so the command set next is the one chosen.
        HTFormatDeleteAll();
        HTSetPresentation("image/x-varlin", ("  " + viewer.script + c.tail).c_str(), 1.0f, 3.0f, 0.0f);
        // Without this the names of earlier rounds would add up and the check for exactly one name
        // would fail.
        bridge.tempNames.clear();
        EXPECT_EQ(present("image/x-varlin", "pixels"), kOverride) << c.tail;
        EXPECT_TRUE(bridge.said("Spawning external viewer."));
        ASSERT_TRUE(viewer.ran()) << c.tail;
        ASSERT_EQ(bridge.tempNames.size(), 1u);
        std::string expected = c.args;
        // The file name is known only after the run, so the placeholders are filled in here, one
        // per pass until none is left.
        for (std::size_t at; (at = expected.find("%s")) != std::string::npos;)
            expected.replace(at, 2, bridge.tempNames[0]);
        EXPECT_EQ(viewer.args(files), expected) << c.tail;
        EXPECT_EQ(viewer.data(files), "pixels") << c.tail;
        EXPECT_TRUE(filetest::waitUntil([&] { return namesIn(temp.path()).empty(); })) << c.tail;
    }
    EXPECT_EQ(HTTakeString(HTFWriter_endCommand("xv %s & # background", "/t/f"), "(null)"),
              "(xv '/t/f' ; /bin/rm -f '/t/f') &");
}

TEST_F(HTFWriterTest, AViewerThatCannotStartIsReportedAndItsFileRemoved) {
    const RecordingViewer viewer(files);
    struct Case {
        std::string command;
        std::string message;
    };
    // The cases fail at different stages: nothing left after trimming, a program that does not
    // exist, by bare name or by path, and shell syntax that does not close. The last two name a
    // viewer that exists, so a check for the program alone would let them through.
    const std::vector<Case> cases = {
        {"", "No viewer command for image/x-varlin; the document is not shown."},
        {"   & ", "No viewer command for image/x-varlin; the document is not shown."},
        {"# nothing but a comment", "No viewer command for image/x-varlin; the document is not shown."},
        {"no-such-viewer-of-varlin %s",
         "Could not start the viewer for image/x-varlin: no program \"no-such-viewer-of-varlin\"."},
        {files.path() + "/missing %s",
         "Could not start the viewer for image/x-varlin: no program \"" + files.path() + "/missing\"."},
        {viewer.script + " '%s", "Could not start the external viewer; the document is not shown."},
        {viewer.script + " %s )", "Could not start the external viewer; the document is not shown."},
    };
    for (const Case& c : cases) {
        HTFormatDeleteAll();
        HTSetPresentation("image/x-varlin", c.command.c_str(), 1.0f, 3.0f, 0.0f);
        // A bridge for each case, so a message from one case cannot satisfy the next. It needs the
        // temporary directory set again.
        ScriptedBridge local;
        local.tempDirectory = temp.path();
        EXPECT_EQ(present("image/x-varlin", "pixels"), kOverride) << c.command;
        EXPECT_TRUE(local.said(c.message)) << c.command;
        EXPECT_TRUE(namesIn(temp.path()).empty()) << c.command;  // removed at once
    }
    // Even the commands that name the real viewer did not run it: the shell rejects the whole line
    // before starting anything.
    EXPECT_FALSE(fileExists(viewer.record));
}

TEST_F(HTFWriterTest, AFileNameThatTheShellWouldSplitReachesTheViewerAsOneArgument) {
    const RecordingViewer viewer(files);
    // The quote, blanks, dollar sign, semicolon and backquotes would each split or change the
    // argument if the shell saw them unquoted.
    const std::string awkward = temp.path() + "/it's a $dir; `x`";
    std::filesystem::create_directories(awkward);
    bridge.tempDirectory = awkward;
    // The command has quotes of its own around %s, which must not cancel those put around the
    // name.
    HTSetPresentation("image/x-varlin", (viewer.script + " '%s'").c_str(), 1.0f, 3.0f, 0.0f);
    EXPECT_EQ(present("image/x-varlin", "pixels"), kOverride);
    ASSERT_TRUE(viewer.ran());
    ASSERT_EQ(bridge.tempNames.size(), 1u);
    EXPECT_EQ(viewer.args(files), "[" + bridge.tempNames[0] + "]\n");
    EXPECT_EQ(viewer.data(files), "pixels");
}

TEST_F(HTFWriterTest, TheCatchAllHandsTheFileToTheBinarySaveDialogAndRunsNothing) {
    // 14 takes in the literal's closing NUL: 3 control bytes, 10 characters and that NUL. Data
    // that begins and ends with a NUL shows that lengths are used, not string ends.
    const std::string data("\x00\x01\x02 any bytes", 14);
    EXPECT_EQ(present("application/x-nobody-shows", data), kOverride);
    EXPECT_FALSE(bridge.said("Spawning external viewer."));
    ASSERT_EQ(bridge.savedFiles.size(), 1u);
    EXPECT_EQ(temp.read(bridge.savedFiles[0]), data);
    // The dialog took the file over, so the writer no longer removes it.
    std::filesystem::remove(bridge.savedFiles[0]);
}

// Until the application has a binary-save dialog nobody takes the file: it is
// removed when its writer ends, whether the catch-all or a binary transfer
// wrote it.
TEST_F(HTFWriterTest, AFileNobodyTakesIsRemovedWhenItsWriterEnds) {
    // The dialog is still asked but declines the file, so the writer remains its owner.
    bridge.takeSavedFiles = false;
    EXPECT_EQ(present("application/x-nobody-shows", std::string(16, 'b')), kOverride);
    ASSERT_EQ(bridge.savedFiles.size(), 1u);
    EXPECT_TRUE(namesIn(temp.path()).empty());

    const std::string name = temp.path() + "/download";
    vl_binary_transfer = 1;
    saveAs(name, "binary bytes");
    // Both flags are global and are put back by hand before the closing checks.
    vl_binary_transfer = 0;
    vl_save_to_file = 0;
    takeCurrentText();
    // Two entries show that the dialog was offered the file in both modes, although neither file
    // was kept.
    EXPECT_EQ(bridge.savedFiles.size(), 2u);
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST_F(HTFWriterTest, AReferenceLineNamesTheFileInsteadOfAViewer) {
    HTSetPresentation("application/x-hdf", "varlin-internal-reference", 1.0f, 3.0f, 0.0f);
    const std::string shown = present("application/x-hdf", "data set");
    ASSERT_EQ(bridge.tempNames.size(), 1u);
    // The test registers no suffix itself; .hdf comes from the tables that are already there.
    const std::string file = bridge.tempNames[0] + ".hdf";
    EXPECT_EQ(shown, "<varlin-internal-reference \"" + file + "\">\n" + '\0');
    EXPECT_FALSE(bridge.said("Spawning external viewer."));
    EXPECT_EQ(temp.read(file), "data set");  // the reference keeps the file
}

TEST_F(HTFWriterTest, BinaryTransferKeepsCompressedDataAsItCameAndShowsTheDialogOnce) {
    const std::string packed = filetest::compressWith(files, "gzip", "the document");
    ASSERT_FALSE(packed.empty());
    const std::string name = files.path() + "/download";
    vl_binary_transfer = 1;
    // The last argument tells how the data is packed: 2 goes with gzip and 1 with compress
    // throughout these tests.
    saveAs(name, packed, 2);
    EXPECT_EQ(files.read(name), packed);
    EXPECT_EQ(takeCurrentText(), kOverride);
    EXPECT_EQ(bridge.savedFiles, std::vector<std::string>{name});
    EXPECT_FALSE(bridge.said("Uncompressing data."));

    // A presentation that hands over the file itself does not show a second dialog.
    bridge.savedFiles.clear();
    // Binary transfer stays on while save-to-file goes off, so two paths now have a reason to show
    // the dialog. Just one may do it.
    vl_save_to_file = 0;
    EXPECT_EQ(present("application/x-nobody-shows", "x"), kOverride);
    EXPECT_EQ(bridge.savedFiles.size(), 1u);
}

TEST_F(HTFWriterTest, SaveToFileDecompressesInPlaceAndLeavesNothingElse) {
    for (const auto& [tool, kind] : {std::pair<std::string, int>{"gzip", 2}, {"compress", 1}}) {
        const std::string original(5000, 'z');
        const std::string packed = filetest::compressWith(files, tool, original);
        ASSERT_FALSE(packed.empty()) << tool;
        // A new directory for each tool, so the listing below shows exactly what this one save
        // left, including any packed copy.
        const TempDir target;
        const std::string name = target.path() + "/inline.gif";
        saveAs(name, packed, kind);
        EXPECT_EQ(target.read(name), original) << tool;
        EXPECT_EQ(namesIn(target.path()), std::set<std::string>{"inline.gif"}) << tool;
        EXPECT_EQ(vl_current_htext, nullptr) << tool;  // no text buffer in this mode
        EXPECT_TRUE(bridge.said("Data uncompressed.")) << tool;
        EXPECT_TRUE(bridge.infos.empty()) << tool;
    }
}

// The new data must not touch the old file before the document is complete, since an interrupt has
// to leave the old contents in place.
TEST_F(HTFWriterTest, AnInterruptedSaveKeepsTheOldFileAndLeavesNoPartOfTheNewOne) {
    const std::string name = files.write("kept.txt", "old contents");
    vl_save_to_file = 1;
    vl_save_to_file_name = const_cast<char*>(name.c_str());
    HTStream* s = HTSaveAndExecute(nullptr, nullptr, nullptr, HTAtom_for("text/plain"), 0);
    s->isa->put_string(s, "new, but cut short");
    // The interrupt takes the place of end_document, but the stream still has to be freed.
    s->isa->handle_interrupt(s);
    s->isa->free(s);
    EXPECT_EQ(files.read(name), "old contents");
    EXPECT_EQ(namesIn(files.path()), std::set<std::string>{"kept.txt"});

    // A complete save replaces it.
    saveAs(name, "new contents");
    EXPECT_EQ(files.read(name), "new contents");
    EXPECT_EQ(namesIn(files.path()), std::set<std::string>{"kept.txt"});
}

TEST_F(HTFWriterTest, WriteErrorsAreReportedAndOnlyOwnFilesAreRemoved) {
    // A device is written directly and never removed.
    saveAs("/dev/full", std::string(100000, 'x'));
    EXPECT_TRUE(bridge.said("Error writing to temporary file."));
    EXPECT_TRUE(bridge.said("Insufficient temporary disk space; could not transfer data."));
    EXPECT_TRUE(fileExists("/dev/full"));
    vl_save_to_file = 0;

    // A private file that cannot grow is removed, and no viewer starts.
    bridge.messages.clear();
    const RecordingViewer viewer(files);
    HTSetPresentation("image/x-big", (viewer.script + " %s").c_str(), 1.0f, 3.0f, 0.0f);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
    // the write fails with an error the writer can report. It is set before the limit is lowered
    // and restored after the limit is raised.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the whole process, so the viewer script is written before it and the
    // checks come after it is lifted.
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string shown = present("image/x-big", std::string(200000, 'y'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    // Unlike a viewer that cannot start, a failed write leaves no override line either.
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(bridge.said("Insufficient temporary disk space; could not transfer data."));
    EXPECT_FALSE(bridge.said("Spawning external viewer."));
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST_F(HTFWriterTest, NoTemporaryFileMeansNoViewerAndNoPage) {
    // Without a temporary name there is nowhere to write, so both messages appear and the page
    // stays empty.
    bridge.refuseTempNames = true;
    HTSetPresentation("image/x-any", "never-run %s", 1.0f, 3.0f, 0.0f);
    EXPECT_EQ(present("image/x-any", "data"), "");
    EXPECT_TRUE(bridge.said("Can't open temporary file -- serious problem."));
    EXPECT_TRUE(bridge.said("Insufficient temporary disk space; could not transfer data."));
}

TEST_F(HTFWriterTest, AnInterruptedViewerTransferRemovesItsFile) {
    HTSetPresentation("image/x-any", "never-run %s", 1.0f, 3.0f, 0.0f);
    HTStream* s = HTStreamStack(HTAtom_for("image/x-any"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    s->isa->put_string(s, "partial");
    // Ends the transfer without end_document, the step that would start the viewer and create a
    // text buffer.
    s->isa->handle_interrupt(s);
    s->isa->free(s);
    EXPECT_EQ(vl_current_htext, nullptr);
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

// Builds a buffer as a finished load leaves it, closing NUL included; the decompression has to
// leave that NUL out of the packed data.
HText* finishedBuffer(const std::string& data) {
    HText* text = vl_htext_new();
    vl_htext_write(text, data.data(), static_cast<int>(data.size()));
    vl_htext_finish(text);
    return text;
}

TEST_F(HTFWriterTest, ACompressedTextBufferIsDecompressedInPlace) {
    const std::string page = "<H1>Packed</H1>\n" + std::string(3000, 'p');
    for (const auto& [tool, kind] : {std::pair<std::string, int>{"gzip", 2}, {"compress", 1}}) {
        for (const int plain : {0, 1}) {
            HText* text = finishedBuffer(filetest::compressWith(files, tool, page));
            HTCompressedHText(text, kind, plain);
            EXPECT_EQ(vl_current_htext, text);
            // The plain flag puts the <PLAINTEXT> line in front of the unpacked text. No NUL is
            // expected at the end.
            const std::string expected = (plain ? "<PLAINTEXT>\n" : "") + page;
            EXPECT_EQ(takeCurrentText(), expected) << tool << " " << plain;  // not finished again
        }
    }
    EXPECT_TRUE(bridge.infos.empty());
    EXPECT_TRUE(namesIn(temp.path()).empty());
}

TEST_F(HTFWriterTest, ABufferThatCannotBeDecompressedIsReportedAndKept) {
    HText* text = finishedBuffer("this was never gzip data");
    HTCompressedHText(text, 2, 0);
    EXPECT_EQ(bridge.infos,
              std::vector<std::string>{"Unable to uncompress compressed data;\nresults may be in error."});
    // The text survives the failure, but without the NUL that finishing had added.
    EXPECT_EQ(takeCurrentText(), "this was never gzip data");
    EXPECT_TRUE(namesIn(temp.path()).empty());

    // An empty buffer is left alone; so is one that was never finished.
    HText* empty = finishedBuffer("");
    testing::internal::CaptureStderr();
    HTCompressedHText(empty, 2, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[HTCompressedHText] size_of_data 0; punting\n");
    // The one byte is the closing NUL. It does not count as data, which is why the message speaks
    // of size 0.
    EXPECT_EQ(vl_htext_length(empty), 1);
    // A null buffer is passed over, and so is kind 0 on the next line, before anything is
    // unpacked.
    HTCompressedHText(nullptr, 1, 1);
    HTCompressedHText(empty, 0, 1);  // not compressed
    EXPECT_EQ(vl_htext_length(empty), 1);
    streamtest::dropCurrentText();
}

TEST_F(HTFWriterTest, AFileThatCannotBeDecompressedStaysUnderItsName) {
    const std::string name = files.write("data", "plain bytes");
    HTCompressedFileToFile(name.c_str(), 2);
    EXPECT_EQ(bridge.infos.size(), 1u);
    EXPECT_EQ(files.read(name), "plain bytes");
    EXPECT_EQ(namesIn(files.path()), std::set<std::string>{"data"});

    // A file of the compressed name that is already there is never replaced.
    files.write("data.gz", "someone else's");
    // The packed name is taken this time, so the call reports a failure and leaves both files as
    // they were.
    HTCompressedFileToFile(name.c_str(), 2);
    EXPECT_EQ(bridge.infos.size(), 2u);
    EXPECT_EQ(files.read("data.gz"), "someone else's");
    EXPECT_EQ(files.read(name), "plain bytes");
    HTCompressedFileToFile(name.c_str(), 0);  // nothing to do
    EXPECT_EQ(bridge.infos.size(), 2u);
}

}  // namespace
