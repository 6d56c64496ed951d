// The widget class: resources, the View and its bars, layout for the size.
#include "WidgetFixture.h"

#include <Xm/Xm.h>

namespace {

const char kSample[] =
    "<title>Sample</title><h1>Heading One</h1>"
    "<p>Some text with <a href=\"http://example.org/a\">an anchor</a> in it.</p>"
    "<ul><li>first item<li>second item</ul>"
    "<pre>preformatted   text\n  second line</pre><hr>"
    "<p>After the rule.</p>";

class WidgetClass : public WidgetFixture {};

TEST_F(WidgetClass, IsAManagerNamedHTMLWithViewAndBars) {
    Make(kSample);
    EXPECT_STREQ(htmlViewWidgetClass->core_class.class_name, "HTML");
    EXPECT_TRUE(XtIsSubclass(html_, xmManagerWidgetClass));
    EXPECT_STREQ(XtName(hw()->html.view), "View");
    EXPECT_STREQ(XtName(hw()->html.verticalScrollBar), "Vbar");
    EXPECT_STREQ(XtName(hw()->html.horizontalScrollBar), "Hbar");
    Dimension margin = 0;
    int percent = 0;
    XtVaGetValues(html_, HTMLNmarginWidth, &margin, HTMLNpercentVerticalSpace, &percent, nullptr);
    EXPECT_EQ(margin, 20);
    EXPECT_EQ(percent, 90);
    char* title = nullptr;
    XtVaGetValues(html_, HTMLNtitleText, &title, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Sample");
}

TEST_F(WidgetClass, DrawsTheDocument) {
    Make(kSample, 400, 300);
    Show();
    const std::string shot = Screenshot("widget-sample");
    EXPECT_FALSE(shot.empty());
    EXPECT_GT(hw()->html.line_count, 5);
}

}  // namespace

namespace {

TEST_F(WidgetClass, WithoutABodyFontTheServersFixedFontStandsIn) {
    static char text[] = "<p>still laid out</p>";
    html_ = XtVaCreateManagedWidget("html", htmlViewWidgetClass, shell_, XtNwidth, 300, XtNheight, 200,
                                    HTMLNfont, nullptr, HTMLNtext, text, nullptr);
    Show();
    ASSERT_NE(hw()->html.font, nullptr);
    EXPECT_NE(TextElement("still"), nullptr);
    EXPECT_EQ(XErrors(), 0);
}

}  // namespace
