// The CCI server inside the toolkit's loop: the listener and the connections are
// input sources of a real application context on the test display.
#include "AppDisplay.h"
#include "CciFixture.h"

#include "app/cci/vl_cci_toolkit.h"

#include <Xm/MessageB.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>

using ccitest::Client;

namespace {

// Runs the server on a real Xt application context and checks that it gets its input from there.
// SetUp swaps the fixture library's pump for one that processes a single toolkit event, so
// clients' reads and serve() drive the toolkit's loop. Dialogs are looked up by name below the
// shell. The pump and HOME are put back in TearDown.
class CciToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        setenv("HOME", homeDir.path().c_str(), 1);
        int argc = 1;
        static char name[] = "Varlin";
        static char* argv[] = {name, nullptr};
        shell = XtOpenApplication(&app, "Varlin", nullptr, 0, &argc, argv, nullptr,
                                  applicationShellWidgetClass, nullptr, 0);
        ASSERT_NE(shell, nullptr);
        // Xt refuses to realize a shell of zero size, and with no child to size it the shell needs
        // these values.
        XtVaSetValues(shell, XmNwidth, 100, XmNheight, 100, nullptr);
        XtRealizeWidget(shell);
        savedPump_ = ccitest::pumpOnce();
        ccitest::pumpOnce() = [this] {
            // A time-out wakes the loop when no input comes.
            XtAppAddTimeOut(
                app, 5, [](XtPointer, XtIntervalId*) {}, nullptr);
            // This call blocks until it has something to process, so the 5 ms time-out limits how
            // long one pump step can last.
            XtAppProcessEvent(app, XtIMAll);
        };
        vl_cci_set_browser(&browser);
        port = testsupport::freePort();
    }
    void TearDown() override {
        // The server is switched off while the context still exists, because its input sources are
        // registered there. Destroying the context comes last and takes the shell with it.
        vl_cci_switch_off();
        vl_cci_set_browser(nullptr);
        vl_cci_toolkit_install(nullptr);
        ccitest::pumpOnce() = savedPump_;
        if (app) XtDestroyApplicationContext(app);
        setenv("HOME", savedHome_.c_str(), 1);
    }

    // The message of the information dialog made on the shell, "" when none.
    std::string dialogMessage(const char* name = "infozoid") {
        // The leading asterisk makes the search find the name at any depth below the shell, past
        // the dialog's own shell.
        const Widget dialog = XtNameToWidget(shell, (std::string("*") + name).c_str());
        return dialog ? testsupport::messageText(dialog) : "";
    }

    testsupport::TempDir homeDir;
    XtAppContext app = nullptr;
    Widget shell = nullptr;
    ccitest::FakeBrowser browser;
    int port = 0;

private:
    std::function<void()> savedPump_;
    std::string savedHome_;
};

TEST_F(CciToolkit, TheServerAnswersFromTheToolkitsLoop) {
    ASSERT_EQ(vl_cci_start_listening(shell, port), 1);
    EXPECT_EQ(dialogMessage(), "Varlin CCI port is listening");
    EXPECT_EQ(vl_cci_on, 1);

    Client first(port);
    ASSERT_TRUE(first.connected());
    EXPECT_EQ(first.line().value_or(""), "200 VERSION 01 X Varlin 2.5");
    Client second(port);
    EXPECT_EQ(second.line().value_or(""), "200 VERSION 01 X Varlin 2.5");
    EXPECT_EQ(first.ask("GET URL <http://h.test/a> OUTPUT NEW"), "210 Got the URL");
    EXPECT_EQ(browser.opened, std::vector<std::string>{"http://h.test/a"});
    EXPECT_EQ(second.ask("SEND ANCHOR"), "216 Send Anchor enabled");
    // The half request leaves text in the buffer when the close arrives, so the toolkit's input
    // handler has to drop a connection that is not idle.
    first.send("GET URL <http://h.test/b> OUT");
    first.close();
    ccitest::serve(100);
    EXPECT_EQ(vl_cci_connection_count(), 1);
    vl_cci_broadcast_anchor("http://h.test/c");
    EXPECT_EQ(second.line().value_or(""), "301 ANCHOR <http://h.test/c>");

    // A load that runs the loop (as a modal dialog does) holds other input back.
    Client third(port);
    EXPECT_EQ(third.line().value_or(""), "200 VERSION 01 X Varlin 2.5");
    std::string during;
    // The callback runs the toolkit's loop from inside the handling of second's GET. The DISPLAY
    // from third may be noticed there but must not be answered until the load is over.
    browser.duringLoad = [&](const char*) {
        third.send("DISPLAY\r\n");
        ccitest::serve(100);
        during = third.drain(0);
    };
    EXPECT_EQ(second.ask("GET URL <http://h.test/d> OUTPUT CURRENT"), "210 Got the URL");
    EXPECT_EQ(during, "");
    EXPECT_EQ(third.line().value_or(""), "211 DISPLAY request received");

    // Changing the state and showing the result are separate steps: the first returns a status,
    // and the second makes a dialog from it.
    const vl_cci_status off = vl_cci_change_state(false, "");
    vl_cci_show_status(shell, off.kind, off.title.c_str(), off.message.c_str());
    EXPECT_EQ(dialogMessage(), "Varlin CCI port is listening");  // the first dialog is found first
    EXPECT_TRUE(second.closedByServer());
    EXPECT_TRUE(third.closedByServer());
}

TEST_F(CciToolkit, APortInUseStartsNothingAndSaysNothing) {
    const int taken = vl_cci_listen_socket(port);
    ASSERT_GE(taken, 0);
    EXPECT_EQ(vl_cci_start_listening(shell, port), 0);
    // A start that fails is told by the return value 0 alone. The status dialog further down
    // belongs to a change of state and appears under the name "error".
    EXPECT_EQ(dialogMessage(), "");
    EXPECT_EQ(vl_cci_on, 0);
    vl_cci_close_fd(taken);

    const vl_cci_status status = vl_cci_change_state(true, "80");
    vl_cci_show_status(shell, status.kind, status.title.c_str(), status.message.c_str());
    EXPECT_EQ(dialogMessage("error"), "CCI port address must be between 1024 and 65535");
}

}  // namespace
