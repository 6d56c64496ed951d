/*
 * Checks how the list of viewers and conversions and the table of file suffixes are filled from
 * built-in entries, mailcap files and mime.types files, and which entry wins. Most tests write
 * small files into a temporary directory, point globals such as globalTypeMap at them and then
 * make a lookup. The order matters: both collections are built on first use and keep their
 * contents until HTReinitTypes or HTFileDeleteAll drops them. A few tests call the readers of
 * lines, words and fields directly.
 */
#include "access/HTInit.h"

#include "access/HTMIME.h"
#include "access/HTPresent.h"
#include "access/HTWSRC.h"

#include "ScriptedBridge.h"
#include "StreamTestSupport.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using streamtest::FreshState;
using testsupport::TempDir;

// The presentations (type and command) in the order the stack finds them.
std::vector<std::pair<std::string, std::string>> presentations() {
    // Builds the list as the first request would. A list that exists is left alone, so globals
    // changed afterwards have no effect on it.
    if (!HTConversions) HTFormatInit();
    std::vector<std::pair<std::string, std::string>> found;
    for (void* object : HTListObjects{HTConversions}) {
        const auto* pres = static_cast<const HTPresentation*>(object);
        // Conversions have a converter but no command, so they are left out here.
        if (pres->command) found.emplace_back(HTAtom_name(pres->rep), pres->command);
    }
    return found;
}

// The command of the first presentation for `type`, as the stack would pick it.
std::string commandFor(const std::string& type) {
    for (const auto& [rep, command] : presentations())
        if (rep == type) return command;
    return "(none)";
}

class HTInitTest : public ::testing::Test {
protected:
    FreshState fresh;
    TempDir dir;
    // Every call writes the same file name, so a second call replaces the first file while its
    // path stays valid.
    std::string mailcap(const std::string& text) { return dir.write("mailcap", text); }
};

TEST_F(HTInitTest, WithoutBuiltInsOrFilesHtmlIsShownAndEverythingElseIsHandedOver) {
    useDefaultTypeMap = 0;
    // With the built-in viewers switched off, one presentation is left: the catch-all for types
    // that nothing else takes.
    EXPECT_EQ(presentations(),
              (std::vector<std::pair<std::string, std::string>>{{"*/*", "varlin-internal-dump"}}));
    // The built-in conversions stay, every one of them, the latest registered first.
    struct Conversion {
        std::string in, out;
        HTConverter converter;
        // Lets EXPECT_EQ compare whole vectors, so that a missing, additional or misplaced
        // conversion fails the test.
        bool operator==(const Conversion&) const = default;
    };
    std::vector<Conversion> conversions;
    for (void* object : HTListObjects{HTConversions}) {
        const auto* pres = static_cast<const HTPresentation*>(object);
        // The opposite choice to presentations(): only the records without a command.
        if (!pres->command)
            conversions.push_back({HTAtom_name(pres->rep), HTAtom_name(pres->rep_out), pres->converter});
    }
    EXPECT_EQ(conversions, (std::vector<Conversion>{
                               {"application/x-wais-source", "*", HTWSRCConvert},
                               {"text/plain", "www/present", HTPlainPresent},
                               {"application/x-html", "www/present", HTVarlinHTMLPresent},
                               {"application/html", "www/present", HTVarlinHTMLPresent},
                               {"text/x-html", "www/present", HTVarlinHTMLPresent},
                               {"text/html", "www/present", HTVarlinHTMLPresent},
                               {"www/mime", "*", HTMIMEConvert},
                           }));
    // So each of their input types is presented.
    for (const char* type : {"www/mime", "text/html", "text/x-html", "application/html", "application/x-html",
                             "text/plain", "application/x-wais-source"})
        EXPECT_NE(HTStackValue(HTAtom_for(type), HTAtom_for("www/present"), 1.0f, 0), -1e30f) << type;
}

TEST_F(HTInitTest, BuiltInViewersComeInTheirOrderBeforeTheCatchAll) {
    const std::string present = "varlin-internal-present";
    // The list has 31 entries, the catch-all last. Later tests count on this number when they
    // compare with 31u, so a viewer added or removed here changes them too.
    EXPECT_EQ(presentations(), (std::vector<std::pair<std::string, std::string>>{
                                   {"audio/basic", "showaudio %s"},
                                   {"audio/x-aiff", "showaudio %s"},
                                   {"image/gif", "xv %s"},
                                   {"image/jpeg", "xv %s"},
                                   {"image/tiff", "xv %s"},
                                   {"image/x-portable-anymap", "xv %s"},
                                   {"image/x-portable-bitmap", "xv %s"},
                                   {"image/x-portable-graymap", "xv %s"},
                                   {"image/x-portable-pixmap", "xv %s"},
                                   {"image/x-rgb", "xv %s"},
                                   {"image/rgb", "xv %s"},
                                   {"image/x-xbitmap", "xv %s"},
                                   {"image/x-xpixmap", "xv %s"},
                                   {"image/xwd", "xwud -in %s"},
                                   {"image/x-xwd", "xwud -in %s"},
                                   {"image/x-xwindowdump", "xwud -in %s"},
                                   {"video/mpeg", "mpeg_play %s"},
                                   {"application/postscript", "ghostview %s"},
                                   {"application/x-dvi", "xdvi %s"},
                                   {"message/rfc822", "xterm -e metamail %s"},
                                   {"application/x-latex", present},
                                   {"application/x-tex", present},
                                   {"application/x-texinfo", present},
                                   {"application/x-troff", present},
                                   {"application/x-troff-man", present},
                                   {"application/x-troff-me", present},
                                   {"application/x-troff-ms", present},
                                   {"text/richtext", present},
                                   {"text/tab-separated-values", present},
                                   {"text/x-setext", present},
                                   {"*/*", "varlin-internal-dump"},
                               }));
    EXPECT_EQ(commandFor("text/x-setext"), "varlin-internal-present");
    EXPECT_EQ(commandFor("application/x-hdf"), "(none)");  // internal references are off
}

TEST_F(HTInitTest, PersonalEntriesComeBeforeGlobalOnesAndBothBeforeTheBuiltIns) {
    const std::string personal = dir.write("personal", "image/gif; mine %s\n");
    const std::string global = dir.write("global", "image/gif; theirs %s\nvideo/mpeg; theirs-too %s\n");
    // The globals hold plain pointers into these strings, so the strings must outlive the lookup.
    personalTypeMap = personal.c_str();
    globalTypeMap = global.c_str();
    const auto found = presentations();
    // An ASSERT, because the lines below index the first three elements.
    ASSERT_GE(found.size(), 3u);
    EXPECT_EQ(found[0].second, " mine %s");
    EXPECT_EQ(found[1].second, " theirs %s");
    // Entries of one file keep their order: image/gif stands before video/mpeg, as written.
    EXPECT_EQ(found[2].second, " theirs-too %s");
    EXPECT_EQ(commandFor("image/gif"), " mine %s");
}

TEST_F(HTInitTest, MailcapEntriesAreReadAsWritten) {
    globalTypeMap = nullptr;
    const std::string path = mailcap(
        "# a comment\n"
        "\n"
        "image/x-joined; view \\\n"
        "# a comment inside the entry\n"
        "  --fast \\\n"
        "%s\n"
        "text/x-semi; show a\\;b %s; needsterminal\n"
        "text/x-percent; print \\%s and %s; test=true; description=x\n"
        "IMAGE/X-CAPS; caps %s\n"
        "no semicolon here\n"
        "   \t  \n"
        "text/x-crlf; crlf %s\r\n"
        "text/x-last; last %s");  // no final line feed
    globalTypeMap = path.c_str();
    // The command is taken as written, its leading blank included.
    EXPECT_EQ(commandFor("image/x-joined"), " view   --fast %s");
    // An escaped semicolon is part of the command; the next plain one ends it.
    EXPECT_EQ(commandFor("text/x-semi"), " show a;b %s");
    // "\%" becomes "%%", which a printf-style format turns back into one percent sign, while the
    // plain %s stays the place for the file name.
    EXPECT_EQ(commandFor("text/x-percent"), " print %%s and %s");
    EXPECT_EQ(commandFor("IMAGE/X-CAPS"), " caps %s");  // never matched by a lower-cased reply type
    // Types are stored in the case in which they were written, so the lower-case name finds
    // nothing.
    EXPECT_EQ(commandFor("image/x-caps"), "(none)");
    EXPECT_EQ(commandFor("text/x-crlf"), " crlf %s");
    EXPECT_EQ(commandFor("text/x-last"), " last %s");
    // Six entries are added to the 31 built-in ones: joined, semi, percent, CAPS, crlf and last.
    // The comment, the blank lines and the line without a semicolon add none.
    EXPECT_EQ(presentations().size(), 31u + 6u);
}

TEST_F(HTInitTest, ReadEntryReportsWhatItRegistered) {
    const std::string path = mailcap("#c\nx/y;cmd %s;NeedsTerminal = yes\nnothing\n\n  \na/b;c\n");
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    // Starts out zeroed and is passed to every call, so its strings are null at first and hold the
    // latest entry at the end, when they are freed.
    HTMailcapEntry entry{};
    // One call passes over the "#c" line and goes on to the entry after it.
    EXPECT_EQ(HTMailcap_readEntry(file, &entry), 1);
    EXPECT_STREQ(entry.contenttype, "x/y");
    EXPECT_STREQ(entry.command, "cmd %s");
    EXPECT_EQ(entry.needsterminal, 1);
    // 0 says that nothing was registered and not that the file is finished: the end of the file
    // further down gives the same value.
    EXPECT_EQ(HTMailcap_readEntry(file, &entry), 0);  // no ";"
    EXPECT_EQ(HTMailcap_readEntry(file, &entry), 0);  // empty
    EXPECT_EQ(HTMailcap_readEntry(file, &entry), 0);  // blanks only
    EXPECT_EQ(HTMailcap_readEntry(file, &entry), 1);
    EXPECT_STREQ(entry.command, "c");
    // The 1 from the first entry does not carry over to one that lacks the field.
    EXPECT_EQ(entry.needsterminal, 0);
    EXPECT_EQ(HTMailcap_readEntry(file, &entry), 0);  // end of file
    std::fclose(file);
    std::free(entry.contenttype);
    std::free(entry.command);
}

TEST_F(HTInitTest, FieldsAndNamesAreCutAndCleaned) {
    char text[] = "a\\;b\\%c;rest";
    char* field = nullptr;
    char* rest = HTMailcap_getField(text, &field);
    // The escaped semicolon loses its backslash and does not end the field; the escaped percent
    // sign is doubled.
    EXPECT_STREQ(field, "a;b%%c");
    EXPECT_STREQ(rest, "rest");
    std::free(field);
    rest = HTMailcap_getField(rest, &field);
    EXPECT_STREQ(field, "rest");
    // Null marks the last field, so a caller can loop until it gets null. Each field is an
    // allocated string that the caller frees.
    EXPECT_EQ(rest, nullptr);
    std::free(field);

    char name[] = " \t NeedsTerminal  ";
    // Blanks and tabs are taken off both ends and the letters lower-cased, so field names can be
    // compared whatever their spelling in the file.
    EXPECT_STREQ(HTMailcap_cleanName(name), "needsterminal");
}

TEST_F(HTInitTest, MimeTypesSuffixesAreRegisteredLowerCasedAndLaterFilesWin) {
    const std::string global = dir.write("global.types",
                                         "# comment text/x-no no\n"
                                         "text/html\t html  HTM\n"
                                         "application/x-only-type\n"
                                         "\n"
                                         "text/x-hash a # b\n"
                                         "TEXT/X-Caps CapS\r\n"
                                         "application/x-last lst");  // no final line feed
    const std::string personal = dir.write("personal.types", "text/x-mine html\n");
    // The result counts lines and not types: the comment, the empty line and the last line without
    // a line feed are all among the 7.
    EXPECT_EQ(HTLoadExtensionsConfigFile(global.c_str()), 7);
    EXPECT_EQ(HTLoadExtensionsConfigFile((dir.path() + "/missing").c_str()), -1);
    // Drops what the direct call registered, so that the lookups below have to read the file
    // through globalExtensionMap.
    HTFileDeleteAll();

    globalExtensionMap = global.c_str();
    EXPECT_STREQ(HTFileTypeName("/a.HTM", "x/none"), "text/html");
    // A "#" starts a comment only at the beginning of a line. In the middle it is a suffix like
    // any other.
    EXPECT_STREQ(HTFileTypeName("/a.#", "x/none"), "text/x-hash");
    // The suffix was lower-cased from CapS, but the type keeps its capitals.
    EXPECT_STREQ(HTFileTypeName("/a.caps", "x/none"), "TEXT/X-Caps");
    EXPECT_STREQ(HTFileTypeName("/a.lst", "x/none"), "application/x-last");
    EXPECT_STREQ(HTFileTypeName("/a.no", "x/none"), "x/none");
    EXPECT_STREQ(HTFileTypeName("/a.gif", "x/none"), "image/gif");  // built-in table kept

    // Without this the table built above would stay in use and the personal file would not be
    // read.
    HTFileDeleteAll();
    personalExtensionMap = personal.c_str();
    EXPECT_STREQ(HTFileTypeName("/a.html", "x/none"), "text/x-mine");
    // The personal file replaces html alone; htm still has its type from the global file.
    EXPECT_STREQ(HTFileTypeName("/a.htm", "x/none"), "text/html");

    HTFileDeleteAll();
    useDefaultExtensionMap = 0;
    globalExtensionMap = personalExtensionMap = "";
    // With the built-in table off, .gif is unknown and the caller's default comes back.
    EXPECT_STREQ(HTFileTypeName("/a.gif", "x/none"), "x/none");
}

TEST_F(HTInitTest, LinesAndWordsAreSplitWithoutOverflow) {
    const std::string path = dir.write("lines", "short\r\n" + std::string(600, 'x') + "\nafter\nlast");
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[16];
    // The result is true at the end of the file and false for a line that was read. The CR before
    // the line feed is removed as well.
    EXPECT_FALSE(HTGetLine(buffer, sizeof buffer, file));
    EXPECT_STREQ(buffer, "short");
    EXPECT_FALSE(HTGetLine(buffer, sizeof buffer, file));
    // 15 characters and the closing NUL fill the 16 bytes. The other 585 are read and dropped, so
    // the next call starts at "after".
    EXPECT_EQ(std::string(buffer), std::string(15, 'x'));  // the rest of the line is passed over
    EXPECT_FALSE(HTGetLine(buffer, sizeof buffer, file));
    EXPECT_STREQ(buffer, "after");
    // A last line without a line feed still counts as a line; the call after it is the one that
    // reports the end.
    EXPECT_FALSE(HTGetLine(buffer, sizeof buffer, file));
    EXPECT_STREQ(buffer, "last");
    EXPECT_TRUE(HTGetLine(buffer, sizeof buffer, file));
    std::fclose(file);

    char line[] = "text/html\thtml htm";
    // As large as the line itself, so even a line that is a single word fits.
    char word[sizeof line];
    // Copies the text up to either stop character into `word` and removes it, with the stop, from
    // `line`. Calling it again and again therefore walks through the words until `line` is empty.
    HTGetWord(word, line, ' ', '\t');
    EXPECT_STREQ(word, "text/html");
    EXPECT_STREQ(line, "html htm");
    HTGetWord(word, line, ' ', '\t');
    EXPECT_STREQ(word, "html");
    HTGetWord(word, line, ' ', '\t');
    EXPECT_STREQ(word, "htm");
    EXPECT_STREQ(line, "");
}

TEST_F(HTInitTest, DebiansSystemFilesParse) {
    for (const char* path : {"/etc/mailcap", "/etc/mime.types"}) {
        std::FILE* probe = std::fopen(path, "r");
        // Stops with a clear message when the system lacks the files; otherwise the counts below
        // would fail without a reason.
        ASSERT_NE(probe, nullptr) << path << " is missing (packages mailcap and media-types)";
        std::fclose(probe);
    }
    globalTypeMap = "/etc/mailcap";
    globalExtensionMap = "/etc/mime.types";
    EXPECT_GT(HTLoadExtensionsConfigFile("/etc/mime.types"), 1000);
    // Drops the suffixes of the direct call, so the lookups below go through globalExtensionMap.
    HTFileDeleteAll();
    EXPECT_GT(presentations().size(), 31u + 20u);
    EXPECT_STREQ(HTFileTypeName("/a.png", "x/none"), "image/png");
    EXPECT_STREQ(HTFileTypeName("/a.html", "x/none"), "text/html");
    // Conversions stand before the system's viewers: HTML is still presented.
    HTStream* stream = HTStreamStack(HTAtom_for("text/html"), HTAtom_for("www/present"), 0, nullptr, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->isa->name, "SocketWriter");
    stream->isa->free(stream);
    // The presenter had begun a page, and this takes it away so that nothing is left as the
    // current text.
    streamtest::dropCurrentText();
}

TEST_F(HTInitTest, ThePersonalFilesComeFromTheHomeDirectory) {
    dir.write("mailcap", "application/x-from-home; home %s\n");
    dir.write("mime.types", "application/x-from-home fromhome\n");
    const char* oldHome = std::getenv("HOME");
    // A copy, because setenv may invalidate the memory that getenv points to.
    const std::string saved = oldHome ? oldHome : "";
    setenv("HOME", dir.path().c_str(), 1);
    // A null name, unlike a path, makes the loader look for its file in the directory that HOME
    // names, so HOME must be set before the first lookup.
    personalTypeMap = nullptr;
    personalExtensionMap = nullptr;
    EXPECT_EQ(commandFor("application/x-from-home"), " home %s");
    EXPECT_STREQ(HTFileTypeName("/a.fromhome", "x/none"), "application/x-from-home");
    // Reached even when a check above fails, since EXPECT does not leave the function. Otherwise
    // later tests would see the temporary directory as HOME.
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(HTInitTest, UnreadableFilesRegisterNothing) {
    globalTypeMap = dir.path().c_str();  // a directory opens but cannot be read
    personalTypeMap = "/nonexistent/mailcap";
    // Neither file adds an entry, and the built-in ones are not lost because of them.
    EXPECT_EQ(presentations().size(), 31u);
    // The directory opens and gives no line, hence 0; a file that can't be opened gives -1.
    EXPECT_EQ(HTLoadExtensionsConfigFile(dir.path().c_str()), 0);
}

TEST_F(HTInitTest, InternalReferencesAreRegisteredOnlyWhenSwitchedOn) {
    // Set before the first lookup, because the switch is read while the list is being built.
    HTInternalReferences = 1;
    EXPECT_EQ(commandFor("application/x-netcdf"), "varlin-internal-reference");
    EXPECT_EQ(commandFor("application/hdf"), "varlin-internal-reference");
    HTInternalReferences = 0;
    // Clearing the switch does not touch a list that exists; it has to be dropped and built again.
    HTReinitTypes();
    EXPECT_EQ(commandFor("application/x-netcdf"), "(none)");
}

TEST_F(HTInitTest, ReinitRereadsTheFiles) {
    const std::string path = mailcap("text/x-a; first %s\n");
    globalTypeMap = path.c_str();
    EXPECT_EQ(commandFor("text/x-a"), " first %s");
    // Overwrites the file under the same path, so globalTypeMap needs no change.
    mailcap("text/x-a; second %s\n");
    // Still the first command: the lookup uses the list in memory and does not go back to the
    // file.
    EXPECT_EQ(commandFor("text/x-a"), " first %s");
    HTReinitTypes();
    EXPECT_EQ(commandFor("text/x-a"), " second %s");
}

}  // namespace
