// The save, open, print and source dialogs of a document window, driven through
// their own buttons and fields, with the print command pointed at a recorder
// script that keeps its arguments, its standard input and the file it was given.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "access/HTAlert.h"
#include "app/vl_resources.h"
#include "app/vl_url.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_open_dialogs.h"
#include "app/windows/vl_save_dialogs.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "xmx/Xmx.h"
#include "xmx/Xmx2.h"

#include <X11/IntrinsicP.h>
#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>
#include <Xm/MessageB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using testsupport::messageText;
using testsupport::settle;
using testsupport::shownMessageBox;
using testsupport::TempDir;

namespace {

const char kPage[] =
    "<html><head><title>Fixture</title></head><body>\n"
    "<h1>Saved Page</h1>\n"
    "<p>Hello <b>world</b>.</p>\n"
    "</body></html>\n";

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// `text` as a message box shows it, line breaks left out.
std::string flat(std::string text) {
    std::erase(text, '\n');
    return text;
}

// Activates a push button (widget or gadget) as a click would.
void press(Widget button) {
    XEvent event{};
    event.type = ButtonRelease;
    XmAnyCallbackStruct cbs{XmCR_ACTIVATE, &event};
    XtCallCallbacks(button, XmNactivateCallback, &cbs);
    settle();
}

// Types `name` into a file-selection dialog and presses OK (or Cancel).
void answerFileDialog(Widget dialog, const std::string& name, bool ok = true) {
    Widget text = XmFileSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
    if (XmIsTextField(text))
        XmTextFieldSetString(text, const_cast<char*>(name.c_str()));
    else
        XmTextSetString(text, const_cast<char*>(name.c_str()));
    press(XmFileSelectionBoxGetChild(dialog, ok ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON));
}

void chooseFormat(XmxMenuHandle* menu, int code) {
    XmxMenuEntryNode* entry = XmxMenuEntryFind(menu, code);
    ASSERT_NE(entry, nullptr);
    press(entry->w);
}

// `w`'s box in root coordinates: left, top, right, bottom.
struct Box {
    int left, top, right, bottom;
};
Box boxOf(Widget w) {
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    Position x = 0, y = 0;
    if (XtIsWidget(w)) {
        XtTranslateCoords(w, 0, 0, &x, &y);
    } else {
        Position px = 0, py = 0, gx = 0, gy = 0;
        XtVaGetValues(w, XmNx, &gx, XmNy, &gy, nullptr);
        XtTranslateCoords(XtParent(w), 0, 0, &px, &py);
        x = static_cast<Position>(px + gx);
        y = static_cast<Position>(py + gy);
    }
    return {x, y, x + width, y + height};
}

// Why the option menu of a format frame is not all in sight in `dialog` ("" when
// it is): its button narrower than it asks, lying over the frame's label, or
// reaching past the dialog's edge.
std::string menuHidden(Widget dialog, XmxMenuHandle* menu) {
    Widget button = XmOptionButtonGadget(menu->base);
    XtWidgetGeometry asked{};
    XtQueryGeometry(button, nullptr, &asked);
    Dimension width = 0;
    XtVaGetValues(button, XmNwidth, &width, nullptr);
    WidgetList children = nullptr;
    XtVaGetValues(XtParent(menu->base), XmNchildren, &children, nullptr);
    const Box b = boxOf(button), label = boxOf(children[0]), d = boxOf(XtParent(dialog));
    std::string why;
    if (width < asked.width)
        why += "button " + std::to_string(width) + " of " + std::to_string(asked.width) + "; ";
    if (b.left < label.right)
        why += "over the label (" + std::to_string(b.left) + " < " + std::to_string(label.right) + "); ";
    if (b.right > d.right)
        why += "past the dialog (" + std::to_string(b.right) + " > " + std::to_string(d.right) + ")";
    return why;
}

// The width `list` has for text: its own less margins, highlight and shadow.
int textWidthOf(Widget list) {
    Dimension width = 0, margin = 0, highlight = 0, shadow = 0;
    XtVaGetValues(list, XmNwidth, &width, XmNlistMarginWidth, &margin, XmNhighlightThickness, &highlight,
                  XmNshadowThickness, &shadow, nullptr);
    return width - 2 * (margin + highlight + shadow);
}

int textWidthIn(Widget list, const char* text) {
    XmFontList fonts = nullptr;
    XtVaGetValues(list, XmNfontList, &fonts, nullptr);
    XmString string = XmStringCreateLocalized(const_cast<char*>(text));
    const int width = XmStringWidth(fonts, string);
    XmStringFree(string);
    return width;
}

class SaveDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
    void SetUp() override {
        page_ = dir_.write("page.html", kPage);
        window_ = vl_window_open_url(vl_app_shell, ("file://" + page_).c_str(), nullptr);
        settle();
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(window_->current_node, nullptr);
    }
    std::string export_(int format) {
        char* text = HTMLExportText(window_->view, format);
        std::string copy = text ? text : "";
        std::free(text);
        return copy;
    }
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = dir_.write(name, "#!/bin/sh\ndir=\"" + dir_.path() + "\"\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }

    TempDir dir_;
    std::string page_;
    vl_window* window_ = nullptr;
};

TEST_F(SaveDialogs, SaveAsWritesEachFormat) {
    const std::string plain = export_(0);
    EXPECT_NE(plain.find("Saved Page"), std::string::npos);
    EXPECT_NE(plain.find("Hello world."), std::string::npos);
    window_->font_family = 1;
    struct Case {
        int code;
        std::string name, expected;
    } cases[] = {
        {vl_format_plain, "plain.txt", plain},
        {vl_format_formatted, "formatted.txt", export_(1)},
        {vl_format_postscript, "page.ps", export_(3)},
        {vl_format_html, "page.html.saved", kPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(vl_save_dialog(window_), 1);
        settle();
        ASSERT_TRUE(XtIsManaged(window_->save_dialog));
        chooseFormat(window_->save_format_menu, c.code);
        EXPECT_EQ(window_->save_format, c.code);
        answerFileDialog(window_->save_dialog, dir_.path() + "/" + c.name);
        EXPECT_FALSE(XtIsManaged(window_->save_dialog));
        EXPECT_EQ(dir_.read(c.name), c.expected);
    }
    EXPECT_EQ(dir_.read("page.ps").rfind("%!PS", 0), 0u);
    EXPECT_NE(dir_.read("formatted.txt"), dir_.read("plain.txt"));

    // "~/" is the home directory.
    vl_save_dialog(window_);
    chooseFormat(window_->save_format_menu, vl_format_html);
    const std::string home = std::getenv("HOME");
    answerFileDialog(window_->save_dialog, "~/saved-at-home.html");
    EXPECT_EQ(testsupport::readFile(home + "/saved-at-home.html"), kPage);
    unlink((home + "/saved-at-home.html").c_str());

    // A name that cannot be written is reported with the system's text.
    vl_save_dialog(window_);
    const std::string bad = dir_.path() + "/no-such-folder/x.html";
    answerFileDialog(window_->save_dialog, bad);
    Widget report = shownMessageBox(window_->save_dialog);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(messageText(report), flat("\nUnable to save document:\n   " + bad +
                                        "\n\nSave Error:\n   No such file or directory\n"));
    XtUnmanageChild(report);
}

TEST_F(SaveDialogs, BinaryFileIsHeldUntilAnsweredThenMovedOrRemoved) {
    // Taken through the bridge, as the file writer hands it over.
    const std::string first = dir_.write("download-1", "first");
    ASSERT_EQ(HTBridge_current().save_binary_file(first.c_str()), 1);
    settle();
    ASSERT_TRUE(XtIsManaged(window_->binary_save_dialog));
    EXPECT_EQ(vl_save_binary_pending(), first);

    // A second download before the answer: the first is not left behind, and the
    // answer moves the second.
    const std::string second = dir_.write("download-2", "second");
    ASSERT_EQ(vl_save_binary_file(second.c_str()), 1);
    EXPECT_FALSE(exists(first));
    answerFileDialog(window_->binary_save_dialog, dir_.path() + "/kept.bin");
    EXPECT_FALSE(XtIsManaged(window_->binary_save_dialog));
    EXPECT_EQ(dir_.read("kept.bin"), "second");
    EXPECT_FALSE(exists(second));
    EXPECT_EQ(vl_save_binary_pending(), "");

    // A move that fails names both files and keeps the file for another answer.
    const std::string third = dir_.write("download-3", "third");
    vl_save_binary_file(third.c_str());
    settle();
    const std::string bad = dir_.path() + "/missing/x.bin";
    answerFileDialog(window_->binary_save_dialog, bad);
    Widget report = shownMessageBox(window_->shell);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(messageText(report), flat("\nUnable to Save Local File:\n   From: " + third + "\n   To: " +
                                        bad + "\n\nSave Error:\n   No such file or directory\n"));
    EXPECT_TRUE(exists(third));
    EXPECT_TRUE(XtIsManaged(window_->binary_save_dialog));
    // The report is on top of the file dialog and its OK, clicked, puts it away.
    int x = 0, y = 0;
    testsupport::rootCentre(XmMessageBoxGetChild(report, XmDIALOG_OK_BUTTON), &x, &y);
    testsupport::clickAt(vl_display, x, y);
    settle();
    EXPECT_FALSE(XtIsManaged(report)) << "the report could not be acknowledged";
    EXPECT_TRUE(XtIsManaged(window_->binary_save_dialog));
    testsupport::screenshot("save-dialogs-binary-error-acknowledged");

    // Cancel removes it.
    answerFileDialog(window_->binary_save_dialog, "", false);
    EXPECT_FALSE(XtIsManaged(window_->binary_save_dialog));
    EXPECT_FALSE(exists(third));
    EXPECT_EQ(vl_save_binary_pending(), "");
}

TEST_F(SaveDialogs, ABinaryTransferWaitsInTheDialog) {
    const std::string bytes = std::string("\x01\x02") + "binary" + std::string(1, '\0') + "data";
    const std::string file = dir_.write("data.bin", bytes);
    window_->binary_transfer = 1;
    vl_load_url(window_, ("file://" + file).c_str(), nullptr);
    window_->binary_transfer = 0;
    settle();
    ASSERT_NE(vl_save_binary_pending(), "");
    ASSERT_TRUE(window_->binary_save_dialog && XtIsManaged(window_->binary_save_dialog));
    const std::string held = vl_save_binary_pending();
    EXPECT_TRUE(exists(held));
    answerFileDialog(window_->binary_save_dialog, dir_.path() + "/got.bin");
    EXPECT_EQ(dir_.read("got.bin"), bytes);
    EXPECT_FALSE(exists(held));
    EXPECT_TRUE(exists(file));
}

TEST_F(SaveDialogs, MoveAcrossFileSystemsRunsMvWithoutAShell) {
    // /dev/shm is another file system than the test's folder on most machines;
    // the move then goes through /bin/mv.
    std::string shm = "/dev/shm/varlin-save-XXXXXX";
    if (!mkdtemp(shm.data())) shm = dir_.path();
    struct Remove {
        std::string path;
        ~Remove() {
            if (path.rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(path);
        }
    } removeShm{shm};
    const std::string from = dir_.write("a;touch x", "bytes");
    const std::string to = shm + "/$(touch y) b";
    ASSERT_TRUE(vl_move_file(from, to));
    EXPECT_EQ(testsupport::readFile(to), "bytes");
    EXPECT_FALSE(exists(from));
    EXPECT_FALSE(exists(dir_.path() + "/x"));
    EXPECT_FALSE(exists("y"));
    EXPECT_FALSE(vl_move_file(dir_.path() + "/none", to + "2"));
}

TEST_F(SaveDialogs, PrintThroughTheCommand) {
    const std::string recorder = script("lpr",
                                        "printf '%s\\n' \"$@\" > \"$dir/args\"\nfor a; do last=$a; done\n"
                                        "cat \"$last\" > \"$dir/printed\"\ncat > \"$dir/stdin\"\n");
    ASSERT_EQ(vl_print_dialog(window_), 1);
    settle();
    ASSERT_TRUE(XtIsManaged(window_->print_dialog));
    EXPECT_EQ(testsupport::fieldText(window_->print_command_field),
              vl_resources.printCommand ? vl_resources.printCommand : "");
    struct Case {
        std::string command;
        int code;
        std::string expected;
    } cases[] = {
        {recorder + " -P lp", vl_format_plain, export_(0)},
        {recorder + " -x < /dev/null", vl_format_html, kPage},  // a shell form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        vl_print_dialog(window_);
        XmTextFieldSetString(window_->print_command_field, const_cast<char*>(c.command.c_str()));
        chooseFormat(window_->print_format_menu, c.code);
        XmxWindowIdSet(window_->id);
        vl_print_callback(nullptr, XmxTokenEncode(0), nullptr);
        settle();
        EXPECT_FALSE(XtIsManaged(window_->print_dialog));
        EXPECT_EQ(dir_.read("printed"), c.expected);
        const std::string args = dir_.read("args");
        const std::string file = args.substr(args.rfind('\n', args.size() - 2) + 1);
        EXPECT_EQ(args.substr(0, args.size() - file.size()), c.code == vl_format_plain ? "-P\nlp\n" : "-x\n");
        EXPECT_FALSE(exists(file.substr(0, file.size() - 1))) << "the print file is removed";
        EXPECT_EQ(shownMessageBox(window_->shell), nullptr);
    }

    // A failing command is reported.
    const std::string failing = script("failing", "exit 2\n");
    vl_print_dialog(window_);
    XmTextFieldSetString(window_->print_command_field, const_cast<char*>(failing.c_str()));
    vl_print_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    Widget report = shownMessageBox(window_->shell);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(messageText(report),
              flat("Unable to print document;\nplease check the value of X resource\nprintCommand."));
    XtUnmanageChild(report);

    // A program that is not there is named, whether run directly or by the shell.
    for (const std::string missing : {"varlin-no-such-lpr -P lp", "  varlin-no-such-lpr -x < /dev/null"}) {
        SCOPED_TRACE(missing);
        vl_print_dialog(window_);
        XmTextFieldSetString(window_->print_command_field, const_cast<char*>(missing.c_str()));
        vl_print_callback(nullptr, XmxTokenEncode(0), nullptr);
        settle();
        report = shownMessageBox(window_->shell);
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(messageText(report),
                  flat("Unable to print document;\nthe program\n   varlin-no-such-lpr\nwas not found."));
        XtUnmanageChild(report);
    }
    XmxWindowIdClear();
}

TEST_F(SaveDialogs, MailDocument) {
    const std::string sendmail =
        script("sendmail", "printf '%s\\n' \"$@\" > \"$dir/args\"\ncat > \"$dir/message\"\n");
    char* saved = vl_resources.sendmailCommand;
    vl_resources.sendmailCommand = const_cast<char*>(sendmail.c_str());
    char* savedFilter = vl_resources.mailFilterCommand;
    vl_resources.mailFilterCommand = nullptr;
    ASSERT_EQ(vl_mail_dialog(window_), 1);
    settle();
    ASSERT_TRUE(XtIsManaged(window_->mail_dialog));
    XmxWindowIdSet(window_->id);

    // No address: nothing is sent.
    vl_mail_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_EQ(dir_.read("message"), "");

    vl_mail_dialog(window_);
    XmTextFieldSetString(window_->mail_to_field, const_cast<char*>("a@127.0.0.1"));
    XmTextFieldSetString(window_->mail_subject_field, const_cast<char*>("The page"));
    chooseFormat(window_->mail_format_menu, vl_format_html);
    vl_mail_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_FALSE(XtIsManaged(window_->mail_dialog));
    EXPECT_EQ(dir_.read("args"), "--\na@127.0.0.1\n");
    const std::string message = dir_.read("message");
    EXPECT_NE(message.find("Subject: The page\n"), std::string::npos) << message;
    EXPECT_NE(message.find("Content-Type: text/x-html\n"), std::string::npos) << message;
    EXPECT_NE(message.find(kPage), std::string::npos) << message;

    chooseFormat(window_->mail_format_menu, vl_format_plain);
    vl_mail_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_NE(dir_.read("message").find("Content-Type: text/plain\n"), std::string::npos);
    EXPECT_NE(dir_.read("message").find(export_(0)), std::string::npos);

    // A failing sendmail is reported.
    const std::string failing = script("failing", "cat > /dev/null\nexit 3\n");
    vl_resources.sendmailCommand = const_cast<char*>(failing.c_str());
    vl_mail_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    Widget report = shownMessageBox(window_->shell);
    EXPECT_NE(report, nullptr);
    if (report) XtUnmanageChild(report);
    XmxWindowIdClear();
    vl_resources.sendmailCommand = saved;
    vl_resources.mailFilterCommand = savedFilter;
}

TEST_F(SaveDialogs, OpenLocalOpenUrlAndSource) {
    const std::string other = dir_.write("other.html", "<title>Other</title><p>Other page.</p>\n");
    ASSERT_EQ(vl_open_local_dialog(window_), 1);
    settle();
    answerFileDialog(window_->open_local_dialog, other);
    EXPECT_FALSE(XtIsManaged(window_->open_local_dialog));
    ASSERT_NE(window_->current_node, nullptr);
    EXPECT_EQ(std::string(window_->current_node->url), "file://localhost" + other);

    // Open Document: a bare path is a local file; Return in the field opens it.
    ASSERT_EQ(vl_open_url_dialog(window_), 1);
    settle();
    XmTextFieldSetString(window_->open_url_field, const_cast<char*>(page_.c_str()));
    XmxWindowIdSet(window_->id);
    vl_open_url_callback(nullptr, XmxTokenEncode(3), nullptr);  // Clear
    EXPECT_EQ(testsupport::fieldText(window_->open_url_field), "");
    XmTextFieldSetString(window_->open_url_field, const_cast<char*>(page_.c_str()));
    XmxWindowIdClear();
    XtCallActionProc(window_->open_url_field, const_cast<char*>("activate"), nullptr, nullptr, 0);
    settle();
    EXPECT_FALSE(XtIsManaged(window_->open_dialog));
    EXPECT_EQ(std::string(window_->current_node->url), "file://localhost" + page_);

    // The source window shows the page's text and URL, and follows the next page.
    ASSERT_EQ(vl_source_dialog(window_), 1);
    settle();
    ASSERT_TRUE(XtIsManaged(window_->source_dialog));
    char* text = XmTextGetString(window_->source_text);
    EXPECT_STREQ(text, kPage);
    XtFree(text);
    EXPECT_EQ(testsupport::fieldText(window_->source_url_field), "file://localhost" + page_);
    vl_open_url_dialog(window_);
    XmTextFieldSetString(window_->open_url_field, const_cast<char*>(("file://" + other).c_str()));
    XmxWindowIdSet(window_->id);
    vl_open_url_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_EQ(testsupport::fieldText(window_->source_url_field), window_->current_node->url);
    EXPECT_NE(testsupport::fieldText(window_->source_url_field).find("other.html"), std::string::npos);
    testsupport::screenshot("save-dialogs-source");
    vl_source_callback(nullptr, XmxTokenEncode(0), nullptr);
    XmxWindowIdClear();
    EXPECT_FALSE(XtIsManaged(window_->source_dialog));
}

// A title of 300 kB: the title field shows its first kVlTitleLimit bytes and
// the source window the whole page. A URL of 300 kB is cut to one line the X
// server takes wherever it shows: the URL fields and the Window History list.
TEST_F(SaveDialogs, AVeryLongTitleOrUrlIsShownCutToWhatTheXServerTakes) {
    const std::string title(300 * 1024, 'T');
    const std::string page = dir_.write("long.html", "<title>" + title + "</title><p>Under it.</p>\n");
    vl_load_url(window_, ("file://" + page).c_str(), nullptr);
    settle();
    // (Sizes and prefixes are compared: a failure would print the whole title.)
    const std::string field = testsupport::fieldText(window_->title_field);
    EXPECT_EQ(field.size(), kVlTitleLimit);
    EXPECT_TRUE(title.starts_with(field));
    ASSERT_EQ(vl_source_dialog(window_), 1);
    settle();
    char* text = XmTextGetString(window_->source_text);
    EXPECT_TRUE(std::string(text) == dir_.read(page));
    XtFree(text);
    vl_source_callback(nullptr, XmxTokenEncode(0), nullptr);

    // A URL of 300 kB (here its anchor) is cut in the URL field the same way.
    const std::string url = "file://localhost" + page + "#" + title;
    vl_load_url(window_, url.c_str(), nullptr);
    settle();
    const std::string shown = testsupport::fieldText(window_->url_field);
    EXPECT_LT(shown.size(), url.size());
    EXPECT_TRUE(url.starts_with(shown));
    ASSERT_EQ(vl_source_dialog(window_), 1);
    settle();
    EXPECT_EQ(testsupport::fieldText(window_->source_url_field).size(), shown.size());
    vl_source_callback(nullptr, XmxTokenEncode(0), nullptr);

    // The Window History list, showing URLs, takes it too.
    vl_resources.displayURLsNotTitles = True;
    ASSERT_EQ(vl_history_dialog(window_), 1);
    settle();
    vl_load_url(window_, (url + "2").c_str(), nullptr);
    settle();
    vl_resources.displayURLsNotTitles = False;
    int lines = 0;
    XtVaGetValues(window_->history_list, XmNitemCount, &lines, nullptr);
    EXPECT_EQ(lines, window_->current_node->position);
}

}  // namespace

namespace {

// Names of 40 characters, as a user's files have them.
constexpr const char* kLongFile = "proceedings-of-the-www-conference-94.txt";
constexpr const char* kLongFolder = "Drafts-for-the-Working-Group-on-Windows2";

TEST_F(SaveDialogs, FormatMenusAndLongNamesAreInSightAtEveryShowing) {
    ASSERT_EQ(std::string(kLongFile).size(), 40u);
    ASSERT_EQ(std::string(kLongFolder).size(), 40u);
    // A folder of few and short names, where the dialogs once came up narrowest.
    TempDir work;
    work.write("a.txt", "a");
    const std::string before = std::filesystem::current_path();
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    const std::string pending = dir_.write("download", "bytes");
    vl_save_binary_file(pending.c_str());
    XtUnmanageChild(window_->binary_save_dialog);
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing));
        if (showing == 2) {
            // Long names came meanwhile; the dialogs read their folder again.
            work.write(kLongFile, "x");
            std::filesystem::create_directory(work.path() + "/" + kLongFolder);
        }
        vl_save_dialog(window_);
        vl_mail_dialog(window_);
        vl_print_dialog(window_);
        settle();
        EXPECT_EQ(menuHidden(window_->save_dialog, window_->save_format_menu), "");
        EXPECT_EQ(menuHidden(window_->mail_dialog, window_->mail_format_menu), "");
        EXPECT_EQ(menuHidden(window_->print_dialog, window_->print_format_menu), "");
        testsupport::screenshot("save-dialogs-save-as-" + std::to_string(showing));
        XtUnmanageChild(window_->mail_dialog);
        XtUnmanageChild(window_->print_dialog);
        vl_open_local_dialog(window_);
        settle();
        testsupport::screenshot("save-dialogs-open-local-" + std::to_string(showing));
        for (Widget dialog : {window_->save_dialog, window_->open_local_dialog}) {
            SCOPED_TRACE(dialog == window_->save_dialog ? "Save As" : "Open Local");
            // A folder name of 40 characters always has room; the files listed are
            // as wide as their longest name.
            Widget folders = XmFileSelectionBoxGetChild(dialog, XmDIALOG_DIR_LIST);
            Widget files = XmFileSelectionBoxGetChild(dialog, XmDIALOG_LIST);
            EXPECT_GE(textWidthOf(folders), textWidthIn(folders, kLongFolder));
            EXPECT_GE(textWidthOf(folders), textWidthIn(folders, kLongFile));
            if (showing == 2) {
                EXPECT_GE(textWidthOf(files), textWidthIn(files, kLongFile));
            }
        }
        XtUnmanageChild(window_->save_dialog);
        XtUnmanageChild(window_->open_local_dialog);
        settle();
    }
    // The one that waits for a download is as wide.
    vl_save_binary_dialog(window_);
    settle();
    Widget folders = XmFileSelectionBoxGetChild(window_->binary_save_dialog, XmDIALOG_DIR_LIST);
    EXPECT_GE(textWidthOf(folders), textWidthIn(folders, kLongFolder));
    answerFileDialog(window_->binary_save_dialog, "", false);
    ASSERT_EQ(chdir(before.c_str()), 0);
}

}  // namespace
