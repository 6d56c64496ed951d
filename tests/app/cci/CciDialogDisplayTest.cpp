// The per-window CCI dialog of a real document window: Ok switches the server
// on and off and says what came of it, Dismiss changes nothing, Help opens a
// window, and the menubar's CCI item shows the dialog.
#include "CciFixture.h"
#include "AppDisplay.h"

#include "xmx/Xmx.h"
#include "app/windows/vl_cci_dialog.h"
#include "app/cci/vl_cci_toolkit.h"
#include "app/windows/vl_menubar.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"
#include "app/windows/vl_window.h"
#include "app/windows/vl_window_history.h"

#include <Xm/MessageB.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>

#include <cstdio>
#include <thread>

using testsupport::settle;

using ccitest::Client;

namespace {

std::string textOf(XmString text) {
    char* plain = static_cast<char*>(
        XmStringUnparse(text, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = plain ? plain : "";
    XtFree(plain);
    return out;
}

class CciDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::startToolkitAtPrivateHome(); }
    void SetUp() override {
        window = vl_window_open_url(vl_app_shell, vl_default_home_document(), nullptr);
        ASSERT_NE(window, nullptr);
        settle();
        ccitest::pumpOnce() = [] {
            XtAppAddTimeOut(
                vl_app_context, 5, [](XtPointer, XtIntervalId*) {}, nullptr);
            XtAppProcessEvent(vl_app_context, XtIMAll);
        };
    }
    void TearDown() override {
        vl_cci_switch_off();
        while (vl_window_count > 1) vl_window_close(vl_window_list);
    }

    // What the dialogs shown on the window say: "title: message" of each
    // managed message box on its shell, oldest first; they are hidden after.
    std::vector<std::string> said() {
        std::vector<std::string> texts;
        const Widget shell = window->shell;
        for (Cardinal i = 0; i < shell->core.num_popups; ++i) {
            const Widget popup = shell->core.popup_list[i];
            WidgetList children = nullptr;
            Cardinal count = 0;
            XtVaGetValues(popup, XmNchildren, &children, XmNnumChildren, &count, nullptr);
            for (Cardinal c = 0; c < count; ++c) {
                const Widget box = children[c];
                if (!XmIsMessageBox(box) || !XtIsManaged(box)) continue;
                XmString message = nullptr, title = nullptr;
                XtVaGetValues(box, XmNmessageString, &message, XmNdialogTitle, &title, nullptr);
                texts.push_back(textOf(title) + ": " + textOf(message));
                XmStringFree(message);
                XmStringFree(title);
                XtUnmanageChild(box);
            }
        }
        return texts;
    }
    bool accepting() const { return XmToggleButtonGetState(window->cci_accept_toggle) == True; }
    bool off() const { return XmToggleButtonGetState(window->cci_off_toggle) == True; }
    std::string field() const {
        char* text = XmTextFieldGetString(window->cci_port_field);
        std::string out = text ? text : "";
        XtFree(text);
        return out;
    }
    void press(int button) {
        XmxWindowIdSet(window->id);
        vl_cci_dialog_callback(nullptr, XmxTokenEncode(button), nullptr);
        settle();
    }
    void askFor(bool on, const std::string& port) {
        XmTextFieldSetString(window->cci_port_field, const_cast<char*>(port.c_str()));
        XmToggleButtonSetState(window->cci_accept_toggle, on, True);
        XmToggleButtonSetState(window->cci_off_toggle, !on, True);
    }
    void fromMenubar() {
        XmxWindowIdSet(window->id);
        vl_menubar_callback(nullptr, XmxTokenEncode(vl_item_cci), nullptr);
        settle();
    }

    vl_window* window = nullptr;
};

TEST_F(CciDialog, TheMenubarItemShowsTheDialogWithTheServersState) {
    fromMenubar();
    ASSERT_NE(window->cci_dialog, nullptr);
    EXPECT_TRUE(XtIsManaged(window->cci_dialog));
    XmString title = nullptr;
    XtVaGetValues(window->cci_dialog, XmNdialogTitle, &title, nullptr);
    EXPECT_EQ(textOf(title), "Telk Varlin: Common Client Interface ");
    XmStringFree(title);
    short columns = 0;
    XtVaGetValues(window->cci_port_field, XmNcolumns, &columns, nullptr);
    EXPECT_EQ(columns, 25);
    EXPECT_EQ(field(), "");
    EXPECT_FALSE(accepting());
    EXPECT_TRUE(off());

    // Shown again while the server listens: the port and the on state.
    const int port = testsupport::freePort();
    ASSERT_EQ(vl_cci_switch_on(port), 1);
    press(vl_cci_dialog_dismiss);
    EXPECT_FALSE(XtIsManaged(window->cci_dialog));
    const Widget made = window->cci_dialog;
    fromMenubar();
    EXPECT_EQ(window->cci_dialog, made);  // made once per window
    EXPECT_EQ(field(), std::to_string(port));
    EXPECT_TRUE(accepting());
    EXPECT_FALSE(off());
}

TEST_F(CciDialog, OkSwitchesTheServerOnAndOffAndSaysSo) {
    vl_cci_dialog(window);
    const int port = testsupport::freePort();
    askFor(true, std::to_string(port));
    press(vl_cci_dialog_ok);
    EXPECT_FALSE(XtIsManaged(window->cci_dialog));
    EXPECT_EQ(said(),
              std::vector<std::string>{"CCI port status: CCI Now listening on port " + std::to_string(port)});
    EXPECT_EQ(vl_cci_on, 1);
    EXPECT_EQ(vl_cci_port, port);
    EXPECT_TRUE(accepting());

    // The server runs in the window's loop: a client is greeted and served.
    {
        Client client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.line().value_or("<none>"), "200 VERSION 01 X Varlin 2.5");
        EXPECT_EQ(client.ask("SEND ANCHOR"), "216 Send Anchor enabled");

        vl_cci_dialog(window);
        askFor(false, std::to_string(port));
        press(vl_cci_dialog_ok);
        EXPECT_EQ(said(), std::vector<std::string>{"CCI port status: CCI Is no longer listening"});
        EXPECT_EQ(vl_cci_on, 0);
        EXPECT_EQ(vl_cci_port, 0);
        EXPECT_TRUE(off());
        EXPECT_FALSE(client.line(300).has_value());  // its connection was closed
    }
    Client refused(port);
    EXPECT_FALSE(refused.connected());
}

TEST_F(CciDialog, PortsOutsideTheRangeOrInUseAreReportedAndTheServerStaysOff) {
    struct Case {
        std::string field;
        std::string message;
    };
    // A port that another socket holds.
    const int held = testsupport::freePort();
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(held));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);

    const std::string range = "CCI port address error: CCI port address must be between 1024 and 65535";
    const Case cases[] = {
        {"80", range},
        {"", range},
        {"1023", range},
        {"65536", range},
        {std::to_string(held),
         "CCI port address error: CCI Can't accept requests on this port. May be in use already"},
    };
    for (const Case& c : cases) {
        vl_cci_dialog(window);
        askFor(true, c.field);
        press(vl_cci_dialog_ok);
        EXPECT_EQ(said(), std::vector<std::string>{c.message}) << c.field;
        EXPECT_EQ(vl_cci_on, 0) << c.field;
        EXPECT_FALSE(accepting()) << c.field;
        EXPECT_TRUE(off()) << c.field;
    }
    close(holder);
}

TEST_F(CciDialog, DismissAndAnUnchangedStateChangeNothing) {
    vl_cci_dialog(window);
    askFor(true, std::to_string(testsupport::freePort()));
    press(vl_cci_dialog_dismiss);
    EXPECT_FALSE(XtIsManaged(window->cci_dialog));
    EXPECT_EQ(vl_cci_on, 0);
    EXPECT_FALSE(accepting());
    EXPECT_TRUE(off());
    EXPECT_TRUE(said().empty());

    // Ok with the state the server already has: no dialog.
    vl_cci_dialog(window);
    press(vl_cci_dialog_ok);
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(vl_cci_on, 0);
}

TEST_F(CciDialog, ReturnInThePortFieldIsOk) {
    vl_cci_dialog(window);
    const int port = testsupport::freePort();
    askFor(true, std::to_string(port));
    XtCallCallbacks(window->cci_port_field, XmNactivateCallback, nullptr);
    settle();
    EXPECT_EQ(vl_cci_on, 1);
    EXPECT_EQ(vl_cci_port, port);
    EXPECT_EQ(said().size(), 1u);
}

TEST_F(CciDialog, HelpOpensTheHelpPageInANewWindow) {
    vl_cci_dialog(window);
    const int before = vl_window_count;
    press(vl_cci_dialog_help);
    EXPECT_EQ(vl_window_count, before + 1);
    ASSERT_NE(current_win, window);
    ASSERT_NE(current_win->current_node, nullptr);
    EXPECT_NE(std::string(current_win->current_node->url).find("/docview-menubar-file.html"),
              std::string::npos)
        << current_win->current_node->url;
    EXPECT_EQ(vl_cci_on, 0);
}

}  // namespace
