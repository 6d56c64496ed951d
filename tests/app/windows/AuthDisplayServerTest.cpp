// A protected page in a real document window under Xvfb: nginx asks for Basic
// authorisation, a user types the user name and the password into the prompts
// (synthetic key presses through XTest), and the page is shown; the next page of
// the same folder comes without a prompt; a prompt cancelled shows the refusal.
#include "XmxTesting.h"

#include "AppDisplay.h"
#include "NginxServer.h"
#include "TempDir.h"
#include "app/vl_process.h"
#include "app/vl_startup.h"
#include "app/windows/vl_load.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"
#include "platform/Platform.h"

#include <Xm/SelectioB.h>
#include <Xm/TextF.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using testsupport::fieldText;
using testsupport::NginxServer;
using testsupport::screenshot;
using testsupport::settle;
using testsupport::TempDir;

namespace {

std::string page(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n";
}

// An htpasswd file for one user, the hash made by openssl from a file.
std::string htpasswd(const TempDir& dir, const std::string& user, const std::string& password) {
    const std::string in = dir.write("password", password + "\n");
    FILE* pipe = popen(("openssl passwd -apr1 -in " + platform::shellQuote(in)).c_str(), "r");
    if (!pipe) return {};
    char hash[256] = "";
    const bool got = std::fgets(hash, sizeof hash, pipe) != nullptr;
    pclose(pipe);
    std::remove(in.c_str());
    return got ? dir.write("htpasswd", user + ":" + hash) : std::string();
}

TEST(AuthWindow, ThePromptsAnsweredAtTheKeyboardShowTheProtectedPage) {
    TempDir site, secrets;
    site.write("index.html", page("Front Door"));
    site.write("members/a.html", page("Members Only"));
    site.write("members/b.html", page("More For Members"));
    site.write("staff/a.html", page("Staff Only"));
    const std::string users = htpasswd(secrets, "alice", "wonderland");
    ASSERT_FALSE(users.empty());
    NginxServer nginx(site.path(), "location /members/ { auth_basic \"Members\"; auth_basic_user_file " +
                                       users +
                                       "; }\n"
                                       "location /staff/ { auth_basic \"Staff\"; auth_basic_user_file " +
                                       users + "; }");
    ASSERT_FALSE(nginx.failed()) << nginx.errorLog();

    TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    static std::string first;
    first = nginx.url("/index.html");
    static char arg0[] = "Varlin", arg1[] = "-color";
    char* argv[] = {arg0, arg1, first.data(), nullptr};
    vl_toolkit_startup(3, argv);
    vl_open_first_window(nullptr, nullptr);
    vl_window* window = current_win;
    ASSERT_NE(window, nullptr);
    settle();
    ASSERT_NE(window->current_node, nullptr);
    ASSERT_STREQ(window->current_node->title, "Front Door");

    // The user at the keyboard: waits for each prompt and reads its question,
    // types the answer, and once the field has taken it presses Return.
    Display* dpy = vl_display;
    Widget parent = window->shell;
    std::vector<std::string> questions;
    std::string shownPassword;
    Widget field = nullptr;
    xmxtest::ScriptedUser user(vl_app_context, parent);
    auto answer = [&](const std::string& expected, const std::string& text, const std::string& shot) {
        user.then([&, expected] {
                Widget dialog = xmxtest::findPromptDialog(parent);
                if (!dialog || !xmxtest::viewable(dialog)) return false;
                if (xmxtest::labelText(dialog, XmNselectionLabelString) != expected) return false;
                questions.push_back(expected);
                field = XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT);
                return true;
            })
            .then([&, text] {
                xmxtest::moveTo(field);
                xmxtest::typeText(dpy, text);
                return true;
            })
            .then([&, text, shot] {
                const std::string shown = fieldText(field);
                if (shown.size() != text.size()) return false;
                if (shot == "auth-password-prompt") shownPassword = shown;
                screenshot(shot);
                xmxtest::pressKey(dpy, XK_Return);
                return true;
            });
    };
    answer("Document is protected.\nEnter username for Members at 127.0.0.1: ", "alice", "auth-user-prompt");
    answer("Enter password to authenticate yourself: ", "wonderland", "auth-password-prompt");
    user.start();
    vl_load_url(window, nginx.url("/members/a.html").c_str(), nullptr);
    settle();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(shownPassword, std::string(10, '*')) << "the password field shows stars only";
    ASSERT_NE(window->current_node, nullptr);
    EXPECT_STREQ(window->current_node->title, "Members Only");
    EXPECT_EQ(fieldText(window->url_field), nginx.url("/members/a.html"));
    screenshot("auth-protected-page");

    // The next page of the folder: shown without any prompt. Should one come
    // up, it is noted and closed, so the load ends.
    bool prompted = false;
    {
        xmxtest::ScriptedUser watcher(vl_app_context, parent);
        watcher
            .then([&] {
                if (Widget dialog = xmxtest::findPromptDialog(parent)) {
                    prompted = true;
                    xmxtest::sendDeleteWindow(XtParent(dialog));
                }
                return false;
            })
            .start(60000);
        vl_load_url(window, nginx.url("/members/b.html").c_str(), nullptr);
    }  // the watcher stops here, before the display settles
    settle();
    EXPECT_FALSE(prompted);
    EXPECT_STREQ(window->current_node->title, "More For Members");
    EXPECT_NE(nginx.accessLog().find("GET /members/b.html HTTP/1.0\" 200"), std::string::npos)
        << nginx.accessLog();
    EXPECT_EQ(nginx.accessLog().find("GET /members/b.html HTTP/1.0\" 401"), std::string::npos)
        << nginx.accessLog();
    screenshot("auth-second-page");

    // Another realm, its prompt cancelled: the server's refusal is the page.
    xmxtest::ScriptedUser cancelling(vl_app_context, parent);
    cancelling
        .then([&] {
            Widget dialog = xmxtest::findPromptDialog(parent);
            if (!dialog || !xmxtest::viewable(dialog)) return false;
            questions.push_back(xmxtest::labelText(dialog, XmNselectionLabelString));
            xmxtest::click(XmSelectionBoxGetChild(dialog, XmDIALOG_CANCEL_BUTTON));
            return true;
        })
        .start();
    vl_load_url(window, nginx.url("/staff/a.html").c_str(), nullptr);
    settle();
    EXPECT_TRUE(cancelling.finished());
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[2], "Document is protected.\nEnter username for Staff at 127.0.0.1: ");
    EXPECT_STREQ(window->current_node->title, "401 Authorization Required");
    EXPECT_EQ(fieldText(window->url_field), nginx.url("/staff/a.html"));
    screenshot("auth-cancelled");
}

}  // namespace
