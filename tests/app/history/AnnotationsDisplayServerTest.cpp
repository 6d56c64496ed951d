// Personal annotations in a real document window under Xvfb: written in the
// Annotate window, listed with their page, edited and deleted; pages that only
// look like annotations; and the program itself sweeping what a killed Commit
// left, reading the log at start and writing it at exit.
#include <gtest/gtest.h>

#include "AppDisplay.h"
#include "TempDir.h"
#include "ViewClick.h"
#include "app/history/vl_personal_annotations.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_annotate.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_menubar.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/xt/HTMLWidgetP.h"
#include "platform/Platform.h"
#include "xmx/Xmx.h"
#include "xmx/Xmx2.h"

#include <X11/Xlib.h>
#include <Xm/FileSB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::fieldText;
using testsupport::findWindow;
using testsupport::screenshot;
using testsupport::settle;
using testsupport::TempDir;

namespace {

std::string slurp(const std::string& path) { return testsupport::readFile(path); }

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

LayoutElement* anchorTo(Widget view, const std::string& href) {
    for (LayoutElement* e = reinterpret_cast<HTMLWidget>(view)->html.elements; e; e = e->next)
        if (e->anchor_href && href == e->anchor_href) return e;
    return nullptr;
}

bool hasText(Widget view, const char* word) {
    for (LayoutElement* e = reinterpret_cast<HTMLWidget>(view)->html.elements; e; e = e->next)
        if (ElementTextOf(e).find(word) != std::string_view::npos) return true;
    return false;
}

bool itemSensitive(vl_window* window, int code) {
    Widget item = XmxMenuEntryGetWidget(window->menubar, code);
    return item && XtIsSensitive(item);
}

void menu(vl_window* window, int code) {
    XmxWindowIdSet(window->id);
    vl_menubar_callback(nullptr, XmxTokenEncode(code), nullptr);
    settle();
}

void press(vl_window* window, int button) {
    XmxWindowIdSet(window->id);
    vl_annotate_window_callback(nullptr, XmxTokenEncode(button), nullptr);
    settle();
}

std::string textOf(Widget text) {
    char* content = XmTextGetString(text);
    std::string copy = content ? content : "";
    XtFree(content);
    return copy;
}

const char* kPage =
    "<html><head><title>Plain Page</title></head><body><h1>Plain</h1><p>Worth a note.</p></body></html>\n";

struct Pages {
    TempDir files;
    std::string page;
    Pages() {
        files.write("page.html", kPage);
        page = "file://localhost" + files.path() + "/page.html";
    }
};

std::string annotationUrl(const std::string& home, int id) {
    return "file://localhost" + home + "/varlin-personal-annotations/PAN-" + std::to_string(id) + ".html";
}

TEST(Annotations, WrittenListedEditedAndDeletedInAWindow) {
    Pages pages;
    TempDir home;
    testsupport::startBrowser(pages.page, home.path());
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_FALSE(itemSensitive(window, vl_item_edit_annotation));
    EXPECT_FALSE(itemSensitive(window, vl_item_delete_annotation));

    // A new annotation: Delete cannot be pressed, only the personal kind can be chosen.
    menu(window, vl_item_annotate);
    ASSERT_NE(window->annotate_window, nullptr);
    EXPECT_TRUE(XtIsManaged(window->annotate_window));
    EXPECT_FALSE(XtIsSensitive(window->annotate_delete_button));
    EXPECT_TRUE(XtIsSensitive(XmxMenuEntryGetWidget(window->annotate_type_menu, 2)));
    EXPECT_FALSE(XtIsSensitive(XmxMenuEntryGetWidget(window->annotate_type_menu, 1)));
    EXPECT_FALSE(XtIsSensitive(XmxMenuEntryGetWidget(window->annotate_type_menu, 0)));
    EXPECT_EQ(fieldText(window->annotate_title_field).rfind("Annotation by ", 0), 0u);
    EXPECT_NE(fieldText(window->annotate_author_field).find("@"), std::string::npos);
    XmTextFieldSetString(window->annotate_title_field, const_cast<char*>("Read this again"));
    XmTextSetString(window->annotate_text, const_cast<char*>("The second paragraph matters.\n"));
    screenshot("annotate-window");
    press(window, 0);
    EXPECT_FALSE(XtIsManaged(window->annotate_window));

    // The page is shown again with its annotation listed below it, and the log is written.
    const std::string note = annotationUrl(home.path(), 1);
    EXPECT_NE(anchorTo(window->view, note), nullptr);
    EXPECT_TRUE(hasText(window->view, "Personal Annotations"));
    EXPECT_EQ(slurp(home.path() + "/varlin-personal-annotations/LOG"),
              "telk-varlin-personal-annotation-log-format-1\nPersonal\n" + pages.page + " 1\n");
    screenshot("annotate-listed");

    // As the next run finds it: the index is read from the log again.
    vl_pan_clear_table();
    vl_init_personal_annotations();
    vl_reload(window, 0);
    settle();
    LayoutElement* link = anchorTo(window->view, note);
    ASSERT_NE(link, nullptr);

    // The annotation is a page of its own; edit and delete apply to it.
    testsupport::clickElement(window, link, Button1, 1000);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(std::string(window->current_node->url), note);
    EXPECT_EQ(window->current_node->annotation_kind, 2);
    EXPECT_TRUE(itemSensitive(window, vl_item_edit_annotation));
    EXPECT_TRUE(itemSensitive(window, vl_item_delete_annotation));
    EXPECT_TRUE(hasText(window->view, "The second paragraph matters."));

    menu(window, vl_item_edit_annotation);
    EXPECT_TRUE(XtIsManaged(window->annotate_window));
    EXPECT_TRUE(XtIsSensitive(window->annotate_delete_button));
    EXPECT_EQ(fieldText(window->annotate_title_field), "Read this again");
    EXPECT_EQ(textOf(window->annotate_text), "The second paragraph matters.\n");
    XmTextSetString(window->annotate_text, const_cast<char*>("Only the last line matters.\n"));
    press(window, 0);
    EXPECT_TRUE(hasText(window->view, "Only the last line matters."));
    EXPECT_EQ(std::string(window->current_node->url), note);

    // Deleting it removes the file and the page, and the page before it shows no list.
    vl_resources.confirmDeleteAnnotation = False;
    menu(window, vl_item_delete_annotation);
    EXPECT_FALSE(exists(home.path() + "/varlin-personal-annotations/PAN-1.html"));
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(std::string(window->current_node->url), pages.page);
    EXPECT_EQ(window->current_node->next, nullptr);
    EXPECT_EQ(anchorTo(window->view, note), nullptr);
    EXPECT_FALSE(hasText(window->view, "Personal Annotations"));
    EXPECT_EQ(slurp(home.path() + "/varlin-personal-annotations/LOG"),
              "telk-varlin-personal-annotation-log-format-1\nPersonal\n");
}

TEST(Annotations, DeletingTheOnlyPageOfAWindowShowsTheHomeDocument) {
    Pages pages;
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    vl_resources_set_defaults();
    vl_init_personal_annotations();
    ASSERT_EQ(vl_new_personal_annotation(pages.page.c_str(), "Note", "Me", "text\n"), 1);
    ASSERT_EQ(vl_write_pan_log(), 1);
    testsupport::startBrowser(annotationUrl(home.path(), 1), home.path());
    vl_window* window = current_win;
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_TRUE(itemSensitive(window, vl_item_delete_annotation));
    // The Delete button of the Annotate window while the note is edited.
    menu(window, vl_item_edit_annotation);
    XmxWindowIdSet(window->id);
    vl_annotate_delete_button_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_FALSE(exists(home.path() + "/varlin-personal-annotations/PAN-1.html"));
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(std::string(window->current_node->url), std::string(vl_home_document));
    EXPECT_EQ(window->current_node->previous, nullptr);
}

TEST(Annotations, APageThatImitatesAnAnnotationCannotBeEditedOrDeleted) {
    Pages pages;
    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    vl_resources_set_defaults();
    vl_init_personal_annotations();
    ASSERT_EQ(vl_new_personal_annotation(pages.page.c_str(), "Mine", "Me", "keep me\n"), 1);
    ASSERT_EQ(vl_write_pan_log(), 1);
    const std::string mine = home.path() + "/varlin-personal-annotations/PAN-1.html";
    const std::string log = slurp(home.path() + "/varlin-personal-annotations/LOG");

    // A copy of an annotation file, with the annotation's own name, anywhere else.
    const std::string hostile =
        pages.files.write("PAN-1.html", slurp(std::string(VARLIN_FIXTURES) + "/annotations/PAN-1.html"));
    testsupport::startBrowser("file://localhost" + hostile, home.path());
    vl_window* window = current_win;
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_TRUE(hasText(window->view, "Looks like a note"));
    EXPECT_EQ(vl_set_annotation_kind(window, window->current_node->text), 0);
    EXPECT_FALSE(itemSensitive(window, vl_item_edit_annotation));
    EXPECT_FALSE(itemSensitive(window, vl_item_delete_annotation));

    // The commands, reached anyway (a key, a remote request), do nothing.
    menu(window, vl_item_edit_annotation);
    EXPECT_EQ(window->annotate_window, nullptr);
    vl_resources.confirmDeleteAnnotation = False;
    menu(window, vl_item_delete_annotation);
    EXPECT_EQ(vl_delete_annotation(window), 0);
    EXPECT_TRUE(exists(hostile));
    EXPECT_TRUE(exists(mine));
    EXPECT_EQ(std::string(window->current_node->url), "file://localhost" + hostile);

    // The Annotate window opened on it makes a new note; its Delete does nothing.
    menu(window, vl_item_annotate);
    EXPECT_FALSE(XtIsSensitive(window->annotate_delete_button));
    XmxWindowIdSet(window->id);
    vl_annotate_delete_button_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    EXPECT_TRUE(exists(mine));
    EXPECT_EQ(slurp(home.path() + "/varlin-personal-annotations/LOG"), log);
}

TEST(Annotations, AGroupAnnotationWithoutAServerIsParsedAndDeletingItDropsThePage) {
    Pages pages;
    TempDir home;
    const std::string group =
        pages.files.write("12-34.html", slurp(std::string(VARLIN_FIXTURES) + "/annotations/12-34.html"));
    testsupport::startBrowser(pages.page, home.path());
    vl_window* window = current_win;
    ASSERT_NE(window->current_node, nullptr);
    vl_load_url(window, ("file://localhost" + group).c_str(), nullptr);
    settle();
    ASSERT_EQ(window->current_node->position, 2);
    EXPECT_EQ(window->current_node->annotation_kind, 1);

    // Edit reads the document into the Annotate window; a Commit sends nothing anywhere.
    menu(window, vl_item_edit_annotation);
    ASSERT_NE(window->annotate_window, nullptr);
    EXPECT_EQ(fieldText(window->annotate_title_field), "Review of the parser");
    EXPECT_EQ(fieldText(window->annotate_author_field), "Ada Lovelace (ada@example.org)");
    EXPECT_EQ(window->annotate_editing_id, 34);
    EXPECT_EQ(window->annotate_type, 1);
    press(window, 1);
    // A new note afterwards is a personal one again: no group note can be sent.
    menu(window, vl_item_annotate);
    EXPECT_EQ(window->annotate_type, 2);
    press(window, 1);

    // Deleting sends nothing (there is no server), reports nothing, and takes the
    // page out of the history: the page before it is shown, with nothing ahead.
    vl_resources.confirmDeleteAnnotation = False;
    EXPECT_EQ(vl_delete_annotation(window), 1);
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_EQ(std::string(window->current_node->url), pages.page);
    EXPECT_EQ(window->current_node->position, 1);
    EXPECT_EQ(window->current_node->next, nullptr);
    EXPECT_FALSE(XtIsSensitive(window->forward_button));
    EXPECT_EQ(testsupport::shownMessageBox(window->shell), nullptr);
    EXPECT_TRUE(std::ifstream(group).good()) << "the local copy is not the server's to delete";
}

TEST(Annotations, IncludeFileCleanSlateAndAnEmptyCommit) {
    Pages pages;
    TempDir home;
    testsupport::startBrowser(pages.page, home.path());
    vl_window* window = current_win;
    menu(window, vl_item_annotate);
    XmTextSetString(window->annotate_text, const_cast<char*>("Before. "));
    XmTextSetInsertionPosition(window->annotate_text, 8);

    // A chosen file goes in at the insertion point, which moves past it.
    const std::string included = pages.files.write("included.txt", "first line\nsecond line\n");
    XmxWindowIdSet(window->id);
    vl_include_file_button_callback(nullptr, XmxTokenEncode(0), nullptr);
    settle();
    ASSERT_NE(window->annotate_include_dialog, nullptr);
    auto choose = [&](const std::string& name) {
        testsupport::chooseFile(window->annotate_include_dialog, name);
    };
    choose(included);
    EXPECT_EQ(textOf(window->annotate_text), "Before. first line\nsecond line\n");
    EXPECT_EQ(XmTextGetInsertionPosition(window->annotate_text), 8 + 23);
    choose(pages.files.path() + "/missing.txt");
    EXPECT_EQ(textOf(window->annotate_text), "Before. first line\nsecond line\n");

    // Clean Slate empties the text; a Commit of no text closes the window and files nothing.
    XmxWindowIdSet(window->id);
    vl_clean_slate_button_callback(nullptr, XmxTokenEncode(0), nullptr);
    EXPECT_EQ(textOf(window->annotate_text), "");
    EXPECT_EQ(fieldText(window->annotate_title_field).rfind("Annotation by ", 0), 0u);
    press(window, 0);
    EXPECT_FALSE(XtIsManaged(window->annotate_window));
    EXPECT_FALSE(exists(home.path() + "/varlin-personal-annotations/PAN-1.html"));
    EXPECT_FALSE(hasText(window->view, "Personal Annotations"));
}

// The program itself, started as a user would.
struct Program {
    pid_t pid = -1;
    std::string errors;

    Program(const std::string& home, const std::string& url) {
        errors = home + "/stderr.txt";
        pid = fork();
        if (pid == 0) {
            setenv("HOME", home.c_str(), 1);
            if (!freopen(errors.c_str(), "w", stderr)) _exit(99);
            execl(VARLIN_PROGRAM, VARLIN_PROGRAM, url.c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
    }
    int wait() {
        for (int i = 0; i < 400; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
};

TEST(AnnotationsProgram, TheLogIsReadAtStartAndWrittenAtExit) {
    Pages pages;
    TempDir home;
    home.write("varlin-personal-annotations/.keep", "");
    setenv("HOME", home.path().c_str(), 1);
    vl_resources_set_defaults();
    vl_init_personal_annotations();
    ASSERT_EQ(vl_new_personal_annotation(pages.page.c_str(), "Seen by the program", "Me", "text\n"), 1);
    // The line without ids is one the program drops when it writes the log at exit.
    const std::string logPath = home.path() + "/varlin-personal-annotations/LOG";
    std::ofstream(logPath) << "telk-varlin-personal-annotation-log-format-1\nPersonal\nhttp://h/bare\n"
                           << pages.page << " 1\n";

    // What a Commit killed while writing left behind, whose process is gone.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string unfinished =
        home.write("varlin-personal-annotations/.varlin-new-" + platform::hostName() + "-" +
                       std::to_string(gone) + "-Ab3dEf",
                   "<telk-annotation-format-1>\n<title>cut");

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Program varlin(home.path(), pages.page);
    Window w = 0;
    for (int i = 0; i < 200 && !w; ++i) {
        w = findWindow(display, "Telk Varlin: Document View");
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(w, 0u) << slurp(varlin.errors);
    EXPECT_FALSE(exists(unfinished));  // start-up swept it away
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const std::string shot = std::string(VARLIN_BINARY_DIR) + "/annotate-program.png";
    std::system(("xwd -root -display '" + std::string(DisplayString(display)) + "' | convert xwd:- png:'" +
                 shot + "'")
                    .c_str());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
    EXPECT_EQ(varlin.wait(), 0) << slurp(varlin.errors);
    XCloseDisplay(display);
    EXPECT_EQ(slurp(logPath),
              "telk-varlin-personal-annotation-log-format-1\nPersonal\n" + pages.page + " 1\n");
}

}  // namespace
