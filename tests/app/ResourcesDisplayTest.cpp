// The resource and option tables as the toolkit reads them.
#include <gtest/gtest.h>

#include "app/vl_resources.h"

#include <X11/Shell.h>

#include <string>
#include <vector>

namespace {

// The X server resets when its last client leaves, and refuses connections for
// a moment while it does; one connection held for the whole run keeps it up
// between the tests' own application contexts.
class HoldDisplay : public ::testing::Environment {
public:
    // A null name means the display in the DISPLAY variable. The result is null if it cannot be
    // reached, which is why TearDown asks first.
    void SetUp() override { display_ = XOpenDisplay(nullptr); }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }

private:
    Display* display_ = nullptr;
};
// Runs while the program's globals are set up, so the environment is registered before any test
// starts. Googletest takes ownership and deletes the object, so it must come from new and not be
// deleted here.
const auto* const holdDisplay = ::testing::AddGlobalTestEnvironment(new HoldDisplay);

// One toolkit start: the application context, its shell, and the words the toolkit left on the
// command line. The shell is not to be used once stop() has destroyed the context.
struct Started {
    XtAppContext context = nullptr;
    Widget shell = nullptr;
    std::vector<std::string> remaining;
};

// Opens an application as main would, then reads its resources into the global vl_resources, so
// each call overwrites what the one before it read.
Started start(std::vector<const char*> args, char** fallbacks) {
    Started s;
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    // The closing null is not counted in argc, as with the argv of main.
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    s.shell = XtOpenApplication(&s.context, "Varlin", vl_options, vl_option_count, &argc, argv.data(),
                                fallbacks, applicationShellWidgetClass, nullptr, 0);
    XtGetApplicationResources(s.shell, &vl_resources, vl_resource_list, vl_resource_count, nullptr, 0);
    // The toolkit takes the options it knows out of argv and lowers argc. What is left is copied,
    // since argv ends with this function.
    for (int i = 0; i < argc; ++i) s.remaining.emplace_back(argv[i]);
    return s;
}

void stop(Started& s) { XtDestroyApplicationContext(s.context); }

// Asks the database what a widget "view" of class HTML under the shell would get, without creating
// one. The name and the class need the same number of parts, three each here. A resource that is
// not set gives an empty string.
std::string fallbackValue(Widget shell, const char* name, const char* cls) {
    XrmValue value{};
    char* type = nullptr;
    const std::string full = std::string("Varlin.view.") + name;
    const std::string fullClass = std::string("Varlin.HTML.") + cls;
    if (!XrmGetResource(XtDatabase(XtDisplay(shell)), full.c_str(), fullClass.c_str(), &type, &value))
        return {};
    // The value points into the database, so it is copied before the context goes away.
    return std::string(static_cast<const char*>(value.addr));
}

// With no options and no fallbacks, the values come from the defaults in the resource list,
// converted by the toolkit to numbers, booleans and strings.
TEST(ResourcesWithToolkit, DefaultsWithoutOptions) {
    Started s = start({"Varlin"}, nullptr);
    EXPECT_EQ(vl_resources.defaultWidth, 640);
    EXPECT_EQ(vl_resources.imageCacheSize, 2048);
    EXPECT_TRUE(vl_resources.useGlobalHistory);
    EXPECT_TRUE(vl_resources.confirmExit);
    EXPECT_FALSE(vl_resources.initialWindowIconic);
    EXPECT_STREQ(vl_resources.printCommand, "lpr");
    EXPECT_STREQ(vl_resources.homeDocument, vl_default_home_document());
    EXPECT_EQ(vl_resources.mailFilterCommand, nullptr);
    EXPECT_EQ(vl_resources.fileProxy, nullptr);
    stop(s);
}

// Mixes options that take the next word ("-ics 77") with those whose value is in the table
// ("-kraut" sets the filter command to "kraut"). A wrong kind would swallow a neighbour or leave
// an argument behind.
TEST(ResourcesWithToolkit, OptionsSetTheirResourcesAndLeaveTheDocument) {
    Started s = start({"Varlin", "-ngh", "-ics", "77", "-kraut", "-tmpdir", "/var/tmp/x", "-cciPort", "2000",
                       "-i", "-dil", "-home", "http://h/", "-kioskNoExit", "page.html"},
                      nullptr);
    EXPECT_FALSE(vl_resources.useGlobalHistory);
    EXPECT_EQ(vl_resources.imageCacheSize, 77);
    EXPECT_STREQ(vl_resources.mailFilterCommand, "kraut");
    EXPECT_STREQ(vl_resources.tmpDirectory, "/var/tmp/x");
    EXPECT_EQ(vl_resources.cciPort, 2000);
    EXPECT_TRUE(vl_resources.initialWindowIconic);
    EXPECT_TRUE(vl_resources.delayImageLoads);
    EXPECT_TRUE(vl_resources.kioskNoExit);
    // "-kioskNoExit" sets its own resource only and does not turn kiosk on.
    EXPECT_FALSE(vl_resources.kiosk);
    EXPECT_STREQ(vl_resources.homeDocument, "http://h/");
    EXPECT_EQ(s.remaining, (std::vector<std::string>{"Varlin", "page.html"}));
    stop(s);
}

// The same lookup is made under each list in turn, each in its own context. The colour has four
// hex digits for each component, so #00000000b0b0 is a medium blue.
TEST(ResourcesWithToolkit, FallbacksReachTheDatabase) {
    Started colour = start({"Varlin"}, vl_fallback_resources(true));
    EXPECT_EQ(fallbackValue(colour.shell, "anchorColor", "AnchorColor"), "#00000000b0b0");
    EXPECT_EQ(fallbackValue(colour.shell, "Font", "Font"),
              "-adobe-times-medium-r-normal-*-17-*-*-*-*-*-iso8859-1");
    stop(colour);
    Started mono = start({"Varlin"}, vl_fallback_resources(false));
    EXPECT_EQ(fallbackValue(mono.shell, "anchorColor", "AnchorColor"), "black");
    stop(mono);
}

}  // namespace
