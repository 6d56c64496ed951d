/*
 * Checks the resource, option and fallback tables as plain data, without opening an application.
 * Two helpers turn the tables into something easy to compare: one copies a fallback list into
 * strings, the other looks a resource up by name. The default values are read from the global
 * vl_resources, so a test that reads them first calls vl_resources_set_defaults(). Several checks
 * fix counts and positions, so adding, removing or moving an entry means changing the numbers here
 * as well.
 */
#include <gtest/gtest.h>

#include "app/vl_resources.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The list ends with a null pointer, and the lines are copied without it, so the size is the
// number of real entries.
std::vector<std::string> lines(bool colour) {
    std::vector<std::string> out;
    for (char** line = vl_fallback_resources(colour); *line; ++line) out.emplace_back(*line);
    return out;
}

// Returns a pointer into the table itself, or null for a name that is not there. The callers use
// the result at once, so ask only for names that are listed.
const XtResource* resource(const char* name) {
    for (const XtResource& r : vl_resource_list)
        if (std::strcmp(r.resource_name, name) == 0) return &r;
    return nullptr;
}

TEST(Resources, ListHasEveryFieldOnceInTheListsOwnOrder) {
    EXPECT_STREQ(vl_resource_list[0].resource_name, "defaultFontChoice");
    EXPECT_STREQ(vl_resource_list[12].resource_name, "cciPort");
    EXPECT_STREQ(vl_resource_list[65].resource_name, "protectMeFromMyself");
    // Each resource writes its own field: the 66 byte ranges tile the record.
    std::vector<int> owner(sizeof(vl_resources_t), -1);
    // owner holds, for each byte of the record, the index of the resource that writes it, or -1. A
    // field of 4 bytes at offset 8 claims bytes 8 to 11; a second resource with the same offset,
    // or one whose size is too large, meets a byte already claimed and is named in the failure.
    for (int i = 0; i < vl_resource_count; ++i) {
        const XtResource& r = vl_resource_list[i];
        for (Cardinal b = 0; b < r.resource_size; ++b) {
            ASSERT_EQ(owner[r.resource_offset + b], -1) << r.resource_name;
            owner[r.resource_offset + b] = i;
        }
    }
    EXPECT_EQ(std::string(resource("httpProxy")->resource_class), "ProxyGateway");
    EXPECT_EQ(std::string(resource("cciPort")->resource_class), "CCIPort");
    EXPECT_EQ(offsetof(vl_resources_t, defaultWidth), 0u);
    EXPECT_GT(offsetof(vl_resources_t, mailFilterCommand), offsetof(vl_resources_t, trackFullURLs));
}

// Strings without a default stay null, which is not the same as empty: code that uses the filter
// command, the directories or the proxies has to allow for null.
TEST(Resources, RecordStartsWithTheDefaults) {
    vl_resources_set_defaults();
    EXPECT_EQ(vl_resources.defaultWidth, 640);
    EXPECT_EQ(vl_resources.defaultHeight, 700);
    EXPECT_EQ(vl_resources.imageCacheSize, 2048);
    EXPECT_EQ(vl_resources.twirlIncrement, 4096);
    EXPECT_EQ(vl_resources.cciPort, 0);
    EXPECT_TRUE(vl_resources.useGlobalHistory);
    EXPECT_TRUE(vl_resources.trackPointerMotion);
    EXPECT_FALSE(vl_resources.kiosk);
    EXPECT_FALSE(vl_resources.delayImageLoads);
    EXPECT_STREQ(vl_resources.gunzipCommand, "gunzip -f -n");
    EXPECT_STREQ(vl_resources.globalHistoryFile, "varlin-global-history");
    EXPECT_STREQ(vl_resources.documentsMenuSpecfile, "/documents.menu");
    EXPECT_EQ(vl_resources.mailFilterCommand, nullptr);
    EXPECT_EQ(vl_resources.tmpDirectory, nullptr);
    EXPECT_EQ(vl_resources.docsDirectory, nullptr);
    EXPECT_EQ(vl_resources.httpProxy, nullptr);
}

// The docs directory is itself a file URL, and the start page is index.html inside it. The page
// has to exist on disk, not merely be named.
TEST(Resources, HomeDocumentIsTheBundledStartPage) {
    const std::string home = vl_default_home_document();
    const std::string prefix = "file://localhost";
    ASSERT_EQ(home.rfind(prefix, 0), 0u);
    EXPECT_EQ(home, std::string(vl_default_docs_directory()) + "/index.html");
    struct stat st {};
    EXPECT_EQ(stat(home.substr(prefix.size()).c_str(), &st), 0) << home;
    vl_resources_set_defaults();
    EXPECT_EQ(std::string(vl_resources.homeDocument), home);
}

// XrmoptionNoArg takes its value from the table, so "-kraut" needs a value there. XrmoptionSepArg
// takes the next word of the command line, as in "-ics 77".
TEST(Resources, NineteenOptions) {
    ASSERT_EQ(vl_option_count, 19);
    EXPECT_STREQ(vl_options[0].option, "-fn");
    EXPECT_STREQ(vl_options[18].option, "-cciPort");
    for (const XrmOptionDescRec& o : vl_options) {
        if (std::strcmp(o.option, "-kraut") == 0) {
            EXPECT_EQ(o.argKind, XrmoptionNoArg);
            EXPECT_STREQ(o.specifier, "*mailFilterCommand");
            EXPECT_STREQ(o.value, "kraut");
        }
        if (std::strcmp(o.option, "-ics") == 0) {
            EXPECT_EQ(o.argKind, XrmoptionSepArg);
        }
    }
}

// The lists share their first 78 lines and their last 4. Between these lie 26 lines in the colour
// list and 11 in the monochrome one. The sizes are asserted first because the loops index by them.
TEST(Fallbacks, ColourAndMonochromeShareTheirFontsAndUnderlines) {
    const auto colour = lines(true);
    const auto mono = lines(false);
    ASSERT_EQ(colour.size(), 108u);
    ASSERT_EQ(mono.size(), 93u);
    EXPECT_EQ(vl_fallback_resource_count(true), 108);
    for (size_t i = 0; i < 78; ++i) EXPECT_EQ(colour[i], mono[i]) << i;
    // Counted from the end because the lengths differ: i = 1 compares colour[107] with mono[92].
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(colour[colour.size() - i], mono[mono.size() - i]);
    EXPECT_EQ(colour[0], "*XmLabel*fontList: -*-helvetica-bold-r-normal-*-14-*-*-*-*-*-iso8859-1");
}

// A line must match as a whole, so a changed space or font size counts as missing. The superscript
// font is Times in colour and Courier in monochrome.
TEST(Fallbacks, TheListsDifferInColoursAndSuperscriptFont) {
    const auto has = [](const std::vector<std::string>& list, const std::string& line) {
        return std::find(list.begin(), list.end(), line) != list.end();
    };
    const auto colour = lines(true);
    const auto mono = lines(false);
    EXPECT_TRUE(has(colour, "*anchorColor: #00000000b0b0"));
    EXPECT_TRUE(has(colour, "*activeAnchorBG: #bfbfbfbfbfbf"));
    EXPECT_TRUE(has(colour, "*SupSubFont: -adobe-times-medium-r-normal-*-10-*-*-*-*-*-iso8859-1"));
    EXPECT_TRUE(has(mono, "*anchorColor: black"));
    EXPECT_TRUE(has(mono, "*Background: white"));
    EXPECT_TRUE(has(mono, "*SupSubFont: -adobe-courier-medium-r-normal-*-10-*-*-*-*-*-iso8859-1"));
    EXPECT_TRUE(has(mono, "*VerticalScrollOnRight: True"));
    EXPECT_FALSE(has(mono, "*anchorColor: #00000000b0b0"));
}

}  // namespace
