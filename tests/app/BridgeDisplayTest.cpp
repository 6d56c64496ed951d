// The access library's questions and alerts reach the user as dialogs.
#include <gtest/gtest.h>

#include "AppDisplay.h"

#include "access/HTAlert.h"
#include "app/vl_bridge.h"
#include "app/vl_resources.h"
#include "app/vl_process.h"

#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>

#include <cstdlib>
#include <string>

namespace {

// The first live dialog named `name` among the popups of `parent`.
Widget findDialog(Widget parent, const char* name) {
    for (Cardinal i = 0; i < parent->core.num_popups; ++i) {
        Widget shell = parent->core.popup_list[i];
        // Xt destroys widgets in two phases, so a dialog that was just answered can still be
        // listed here. Skipping it lets a second question in the same test find its own dialog.
        if (shell->core.being_destroyed) continue;
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(shell, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal j = 0; j < count; ++j)
            if (std::string(XtName(children[j])) == name && !children[j]->core.being_destroyed)
                return children[j];
    }
    return nullptr;
}

// Runs the bridge against a real but unmapped application shell. A question call returns only once
// its dialog is answered, so each test arms a timer first, and that timer presses the button while
// the call is still handling events.
class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        int argc = 1;
        static char name[] = "Varlin";
        char* argv[] = {name, nullptr};
        vl_app_shell = XtOpenApplication(&vl_app_context, "Varlin", nullptr, 0, &argc, argv, nullptr,
                                         applicationShellWidgetClass, nullptr, 0);
        // The explicit size matters because Xt refuses to realize a shell of zero width or height.
        XtVaSetValues(vl_app_shell, XmNmappedWhenManaged, False, XmNwidth, 10, XmNheight, 10, nullptr);
        XtRealizeWidget(vl_app_shell);
        vl_install_bridge();
    }
    void TearDown() override {
        // The bridge goes first, while the shell and context its dialogs depend on still exist.
        HTBridge_set(nullptr);
        XtDestroyApplicationContext(vl_app_context);
        vl_app_shell = nullptr;
        vl_app_context = nullptr;
    }

    // Presses `button` of the question dialog as soon as it is up.
    static void answerWith(unsigned char button) {
        // Kept in a static because the timer is registered without client data.
        whichButton() = button;
        XtAppAddTimeOut(vl_app_context, 50, press, nullptr);
    }
    static void press(XtPointer, XtIntervalId*) {
        Widget dialog = findDialog(vl_app_shell, "question_dialog");
        if (!dialog || !XtIsManaged(dialog)) {
            // Xt timeouts fire once, so the timer is armed again until the dialog is managed.
            XtAppAddTimeOut(vl_app_context, 50, press, nullptr);
            return;
        }
        // Read before the button is pressed, since the callbacks may take the dialog down.
        // Confirmations are message boxes and prompts are selection boxes, which keep their text
        // in different resources.
        lastQuestion = testsupport::compoundText(
            dialog, XmIsMessageBox(dialog) ? XmNmessageString : XmNselectionLabelString);
        Widget b = XmIsMessageBox(dialog) ? XmMessageBoxGetChild(dialog, whichButton())
                                          : XmSelectionBoxGetChild(dialog, whichButton());
        // The dialog's own callbacks read the button's call data.
        static XEvent event;
        // Cleared on each press so that nothing from an earlier one remains.
        event = XEvent{};
        event.xbutton.type = ButtonRelease;
        event.xbutton.display = XtDisplayOfObject(b);
        event.xbutton.window = XtWindowOfObject(b);
        XmPushButtonCallbackStruct data{XmCR_ACTIVATE, &event, 1};
        XtCallCallbacks(b, XmNactivateCallback, &data);
    }
    static unsigned char& whichButton() {
        static unsigned char b = XmDIALOG_OK_BUTTON;
        return b;
    }
    static std::string lastQuestion;
};
std::string Bridge::lastQuestion;

TEST_F(Bridge, ConfirmationsAreYesNoQuestions) {
    answerWith(XmDIALOG_OK_BUTTON);
    EXPECT_EQ(HTConfirm("Accept the certificate?"), 1);
    EXPECT_EQ(lastQuestion, "Accept the certificate?");
    // The first timer is spent, so the second question needs its own.
    answerWith(XmDIALOG_CANCEL_BUTTON);
    EXPECT_EQ(HTConfirm("Again?"), 0);
}

TEST_F(Bridge, ACancelledPromptGivesNoAnswer) {
    answerWith(XmDIALOG_CANCEL_BUTTON);
    // Cancelling yields null, which a caller can tell from an empty answer.
    EXPECT_EQ(HTPrompt("User name:", nullptr), nullptr);
    EXPECT_EQ(lastQuestion, "User name:");
}

TEST_F(Bridge, AlertsAreInformationDialogsOnTheApplicationShell) {
    // No answer is armed, so this call has to return with the dialog still up.
    HTBridge_current().info("The server says hello.");
    bool found = false;
    for (Cardinal i = 0; i < vl_app_shell->core.num_popups; ++i) {
        Widget shell = vl_app_shell->core.popup_list[i];
        char* title = nullptr;
        // The title belongs to the shell and must not be freed.
        XtVaGetValues(shell, XmNtitle, &title, nullptr);
        if (title && std::string(title) == "Telk Varlin: Application Feedback") found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(Bridge, ProxiesAndTemporaryFilesComeFromTheApplication) {
    // The resources are global, so the defaults are set again at the end to drop the test's proxy.
    vl_resources_set_defaults();
    static char proxy[] = "http://proxy.example:3128/";
    vl_resources.ftpProxy = proxy;
    EXPECT_STREQ(HTBridge_current().proxy_for_scheme("ftp"), proxy);
    char* name = HTBridge_current().temp_name();
    ASSERT_NE(name, nullptr);
    std::remove(name);
    // The caller owns the returned name and releases it with free.
    std::free(name);
    vl_resources_set_defaults();
}

}  // namespace
