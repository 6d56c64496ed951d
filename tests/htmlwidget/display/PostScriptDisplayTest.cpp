// PostScript of the widget on the display: the View's own colours, queried from
// the screen at every depth, tell a two-colour image drawn in them.
#include "WidgetFixture.h"

#include "htmlwidget/core/HTMLImages.h"

#include <Xm/Xm.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

InlineImage Picture{};
std::vector<int> Reds, Greens, Blues;
std::vector<unsigned char> Pixels;
InlineImage* ResolvePicture(Widget, char*, int) { return &Picture; }

// Makes the picture 12 x 6 in two colours, given as the screen reports them.
void MakePicture(const XColor& c0, const XColor& c1) {
    Reds = {c0.red, c1.red};
    Greens = {c0.green, c1.green};
    Blues = {c0.blue, c1.blue};
    Pixels.assign(12 * 6, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) Pixels[y * 12 + x] = 1;
    Picture = InlineImage{};
    Picture.width = 12;
    Picture.height = 6;
    Picture.color_count = 2;
    Picture.reds = Reds.data();
    Picture.greens = Greens.data();
    Picture.blues = Blues.data();
    Picture.pixel_bytes = Pixels.data();
    Picture.fetched = 1;
}

class PostScriptExport : public WidgetFixture {
protected:
    XColor Query(unsigned long pixel) {
        XColor c{};
        c.pixel = pixel;
        XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &c);
        return c;
    }
    // The PostScript of a widget drawing in navy on white with the picture in
    // colours `first` and `second` (0 navy, 1 white, 2 red).
    std::string Export(int first, int second) {
        const unsigned long navy = NamedPixel("navy"), red = NamedPixel("red");
        const unsigned long white = WhitePixel(display_, DefaultScreen(display_));
        const unsigned long pixels[] = {navy, white, red};
        MakePicture(Query(pixels[first]), Query(pixels[second]));
        Arg args[2];
        XtSetArg(args[0], HTMLNresolveImageFunction, reinterpret_cast<XtArgVal>(ResolvePicture));
        XtSetArg(args[1], XmNforeground, navy);
        Make("<p>Before <img src=\"picture.gif\"> after</p>", 300, 200, args, 2);
        Show();
        char* ps = HTMLExportText(html_, 2);
        std::string out = ps ? ps : "";
        free(ps);
        return out;
    }
};

TEST_F(PostScriptExport, AnImageInTheViewsColoursIsABitmap) {
    const std::string ps = Export(1, 0);  // white ground, navy drawing
    ASSERT_FALSE(ps.empty());
    EXPECT_NE(ps.find("/pix 2 string def"), std::string::npos) << TestDepth();
    EXPECT_NE(ps.find("(Before )S"), std::string::npos);
    EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
}

TEST_F(PostScriptExport, AnImageInOtherColoursIsColourMapped) {
    const std::string ps = Export(2, 1);  // red and white
    ASSERT_FALSE(ps.empty());
    EXPECT_NE(ps.find("/pix 36 string def"), std::string::npos) << TestDepth();
    EXPECT_NE(ps.find("rlecmapimage\n"), std::string::npos);
}

}  // namespace
