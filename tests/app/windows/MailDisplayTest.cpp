// Mail through recorder scripts standing in for sendmail and the mail filter:
// the arguments they were started with and the message on their standard input.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "app/history/vl_hotlist.h"
#include "app/vl_resources.h"
#include "app/vl_version.h"
#include "app/windows/vl_hotlist_window.h"
#include "app/windows/vl_mail.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "xmx/Xmx.h"

#include <X11/IntrinsicP.h>
#include <Xm/MessageB.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

using testsupport::settle;
using testsupport::shownMessageBox;
using testsupport::TempDir;

namespace {

// Both commands are global resources that point into strings owned by the fixture. SetUp saves the
// old pointers and TearDown puts them back before those strings are destroyed.
class Mail : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
    void SetUp() override {
        // Each argument goes on a line of its own, so args() shows where one ends and the next
        // begins. Both files are overwritten by each run and hold the last mail only.
        sendmail_ = script("sendmail", "printf '%s\\n' \"$@\" > \"$dir/args\"\ncat > \"$dir/message\"\n");
        // Exits without reading its input, so the sender meets both a closed pipe and a non-zero
        // status.
        failing_ = script("failing", "exit 3\n");
        // Passes the message through with one line of its own in front, and notes its arguments in
        // a file that shows whether it ran.
        filter_ = script("filter", "echo filtered-by \"$@\" > \"$dir/filter\"\necho X-Filtered: yes\ncat\n");
        savedSendmail_ = vl_resources.sendmailCommand;
        savedFilter_ = vl_resources.mailFilterCommand;
        // The option shows that the command is split into program and arguments: args() has to
        // begin with "-oi". The string is a member because the resource keeps a pointer into it.
        command_ = sendmail_ + " -oi";
        vl_resources.sendmailCommand = command_.data();
        vl_resources.mailFilterCommand = nullptr;
    }
    void TearDown() override {
        vl_resources.sendmailCommand = savedSendmail_;
        vl_resources.mailFilterCommand = savedFilter_;
    }
    // The dir line comes first because the bodies use $dir to find their output files. The mode
    // 0755 is needed for the script to be started as a program.
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = dir_.write(name, "#!/bin/sh\ndir=\"" + dir_.path() + "\"\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    // A file that does not exist reads as an empty string, and the tests use that to show that
    // nothing was sent.
    std::string args() const { return dir_.read("args"); }
    std::string message() const { return dir_.read("message"); }

    TempDir dir_;
    std::string sendmail_, failing_, filter_, command_;
    char* savedSendmail_ = nullptr;
    char* savedFilter_ = nullptr;
};

TEST_F(Mail, HeadersArgumentsAndBaseLine) {
    // Addresses become separate arguments after "--"; a line break in the
    // subject never starts a header of its own.
    char to[] = "a@127.0.0.1,b@127.0.0.1 -f@x";
    // The addresses are a writable array because the call changes them in place: the comma becomes
    // a blank. The last one begins with a dash and would be an option if it did not come after
    // "--".
    ASSERT_EQ(vl_mail_text("<h1>Hi</h1>\n", to, "Hello\r\nBcc: c@127.0.0.1", "text/x-html",
                           "http://127.0.0.1/d.html"),
              1)
        << vl_mail_failure_text();
    EXPECT_STREQ(to, "a@127.0.0.1 b@127.0.0.1 -f@x");
    EXPECT_EQ(args(), "-oi\n--\na@127.0.0.1\nb@127.0.0.1\n-f@x\n");
    // Carriage return and line feed become one blank each, so "Bcc:" stays inside the subject
    // line. The empty line ends the headers, and the base line is already part of the body.
    EXPECT_EQ(message(),
              "Subject: Hello  Bcc: c@127.0.0.1\n"
              "Content-Type: text/x-html\n"
              "Mime-Version: 1.0\n"
              "X-Courtesy-Of: Telk Varlin 2.5 on Unknown Platform\n"
              "X-URL: http://127.0.0.1/d.html\n"
              "\n"
              "<base href=\"http://127.0.0.1/d.html\">\n"
              "<h1>Hi</h1>\n");

    // Plain text with a URL has no base line; without a URL there is no X-URL.
    char one[] = "a@127.0.0.1";
    ASSERT_EQ(vl_mail_text("text", one, "s", "text/plain", "http://127.0.0.1/"), 1);
    EXPECT_EQ(message().find("<base"), std::string::npos);
    EXPECT_NE(message().find("X-URL: http://127.0.0.1/\n"), std::string::npos);
    ASSERT_EQ(vl_mail_text("text", one, "s", "text/x-html", nullptr), 1);
    EXPECT_EQ(message().find("X-URL"), std::string::npos);
    EXPECT_EQ(message().find("<base"), std::string::npos);

    // A long address list reaches sendmail whole.
    std::string many, expected = "-oi\n--\n";
    // The 400 addresses with their commas make 7090 characters, enough to show a list being cut
    // off. The comma at the very end must not produce an empty argument.
    for (int i = 0; i < 400; ++i) {
        const std::string address = "user" + std::to_string(i) + "@127.0.0.1";
        many += address + ",";
        expected += address + "\n";
    }
    ASSERT_EQ(vl_mail_text("x", many.data(), "s", "text/plain", nullptr), 1);
    EXPECT_EQ(args(), expected);
}

TEST_F(Mail, FilterButNeverForPostScript) {
    std::string filter = filter_ + " -k";
    vl_resources.mailFilterCommand = filter.data();
    char to[] = "a@127.0.0.1";
    ASSERT_EQ(vl_mail_text("body\n", to, "s", "text/plain", nullptr), 1) << vl_mail_failure_text();
    EXPECT_EQ(dir_.read("filter"), "filtered-by -k\n");
    // rfind with start 0 can match only at the beginning, so this is a test for a prefix. The
    // filter's line stands before "Subject:", which shows that it was given the headers as well as
    // the body.
    EXPECT_EQ(message().rfind("X-Filtered: yes\nSubject: s\n", 0), 0u);
    EXPECT_EQ(args(), "-oi\n--\na@127.0.0.1\n");
    // Removed so that the next read tells whether the filter ran again; the old file would hide
    // that it did not.
    std::remove((dir_.path() + "/filter").c_str());
    ASSERT_EQ(vl_mail_text("%!PS\n", to, "s", "application/postscript", nullptr), 1);
    EXPECT_EQ(dir_.read("filter"), "");
    EXPECT_EQ(message().rfind("Subject: s\n", 0), 0u);
}

TEST_F(Mail, FailuresAreReported) {
    char to[] = "a@127.0.0.1";
    // A sendmail that quits without reading a long message: no SIGPIPE, a failure.
    vl_resources.sendmailCommand = failing_.data();
    // One megabyte does not fit into a pipe at its usual size, so the writer is still writing when
    // the script exits. An unhandled SIGPIPE would end the whole test program here.
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(vl_mail_text(big.c_str(), to, "s", "text/plain", nullptr), 0);
    EXPECT_NE(std::string(vl_mail_failure_text()).find("exited with status 3"), std::string::npos)
        << vl_mail_failure_text();
    // One that cannot be started.
    std::string missing = dir_.path() + "/no-such-sendmail";
    vl_resources.sendmailCommand = missing.data();
    EXPECT_EQ(vl_mail_open(to, "s", "text/plain", nullptr), nullptr);
    EXPECT_NE(std::string(vl_mail_failure_text()).find("Cannot start"), std::string::npos);
    // The open before failed, so there is no mail to close, and that counts as a failure.
    EXPECT_EQ(vl_mail_close(), 0);
    char none[] = "";
    EXPECT_EQ(vl_mail_open(none, "s", "text/plain", nullptr), nullptr);
}

TEST_F(Mail, FeedbackWindowAndHotlist) {
    vl_window* window = vl_window_open_url(vl_app_shell, vl_default_home_document(), nullptr);
    settle();
    ASSERT_EQ(vl_feedback_dialog(window), 1);
    settle();
    ASSERT_TRUE(XtIsManaged(window->feedback_dialog));
    int editMode = 0;
    XtVaGetValues(window->feedback_text, XmNeditMode, &editMode, nullptr);
    EXPECT_EQ(editMode, XmMULTI_LINE_EDIT);

    // An empty editor sends nothing.
    XmxWindowIdSet(window->id);
    // The callback is called without a widget and finds its window through the id set just before.
    // Token 0 is the one that sends.
    vl_feedback_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_EQ(message(), "");

    XmxTextSetContent(window->feedback_text, "Nice browser.\n");
    vl_feedback_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    // The dialog closes once the mail has gone out.
    EXPECT_FALSE(XtIsManaged(window->feedback_dialog));
    EXPECT_EQ(args(), "-oi\n--\n" + std::string(vl_feedback_address) + "\n");
    EXPECT_EQ(message(),
              "Subject: User Feedback -- Telk Varlin 2.5 on Unknown Platform.\n"
              "Content-Type: text/plain\n"
              "Mime-Version: 1.0\n"
              "X-Courtesy-Of: Telk Varlin 2.5 on Unknown Platform\n"
              "\n"
              "Nice browser.\n");

    // A failing sendmail is reported in a dialog.
    vl_resources.sendmailCommand = failing_.data();
    vl_feedback_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    Widget report = shownMessageBox(window->shell);
    ASSERT_NE(report, nullptr);
    // Takes the report down again so that it does not stay on the screen for the steps that
    // follow.
    XtUnmanageChild(report);
    vl_resources.sendmailCommand = command_.data();

    // The hotlist goes out as a hotlist file of type text/x-html.
    vl_hot_init();
    EXPECT_EQ(vl_hot_mail_list(vl_hot_root_list, "a@127.0.0.1", "My hotlist"), 1) << vl_mail_failure_text();
    EXPECT_EQ(message().rfind("Subject: My hotlist\nContent-Type: text/x-html\n", 0), 0u);
    EXPECT_NE(message().find(vl_hotlist_format2_text(vl_hot_root_list)), std::string::npos);
    XmxWindowIdClear();
}

TEST_F(Mail, WindowHistory) {
    vl_window* window = vl_window_open_url(vl_app_shell, vl_default_home_document(), nullptr);
    settle();
    // The window has just been opened, so its history is this one node and the expected page has a
    // single entry.
    const vl_history_node* node = window->first_node;
    ASSERT_NE(node, nullptr);
    char* savedAuthor = vl_resources.defaultAuthorName;
    // The name contains markup characters, which must appear escaped in the heading.
    std::string author = "Ann <& Co>";
    vl_resources.defaultAuthorName = author.data();
    const std::string page = "<HTML>\n<H1>History Path From Ann &lt;&amp; Co&gt;</H1>\n<DL>\n<DT>" +
                             vl_hot_escaped(node->title) + "\n<DD><A HREF=\"" +
                             vl_hot_escaped(node->url, true) + "\">" + vl_hot_escaped(node->url) +
                             "</A>\n</DL>\n</HTML>\n";
    EXPECT_EQ(vl_history_mail_text(window), page);
    EXPECT_EQ(vl_mail_history(window, "a@127.0.0.1", "Path"), 1) << vl_mail_failure_text();
    EXPECT_EQ(args(), "-oi\n--\na@127.0.0.1\n");
    EXPECT_EQ(message().rfind("Subject: Path\nContent-Type: text/x-html\n", 0), 0u);
    // Searched for instead of compared as a whole, since the headers come before the page.
    EXPECT_NE(message().find(page), std::string::npos);
    EXPECT_EQ(vl_mail_history(window, "", "Path"), 0);
    // TearDown restores only the two mail commands, so this has to be done here, before author
    // goes out of scope. The checks since the change are EXPECTs, so a failed one does not skip
    // this line.
    vl_resources.defaultAuthorName = savedAuthor;
}

}  // namespace
