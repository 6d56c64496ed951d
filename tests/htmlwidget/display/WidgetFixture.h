// An HTML widget in a plain shell on the test's display, with its fonts named
// explicitly (the default patterns pick different fonts on different machines),
// and helpers to let the widget draw and to read back what it drew.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "htmlwidget/xt/HTMLWidget.h"
#include "htmlwidget/core/HTMLLines.h"
#include "htmlwidget/xt/HTMLWidgetP.h"

class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the widget (not yet realized) with `text` and the extra arguments.
    Widget Make(const char* text, int width = 400, int height = 300, ArgList args = nullptr,
                Cardinal count = 0);
    // Realizes the shell and lets every pending event through.
    void Show();
    // Processes events until the server and the toolkit are quiet.
    void Settle();
    HTMLWidget hw() const { return reinterpret_cast<HTMLWidget>(html_); }
    Widget view() const { return hw()->html.view; }
    // The pixel value at View point (x, y), read from the server.
    unsigned long PixelAt(int x, int y);
    // The whole View as client-side pixels, row-major.
    std::vector<unsigned long> ViewPixels();
    // The pixel the display gives `colour` ("red", "#00ff00" ...).
    unsigned long NamedPixel(const char* colour);
    // Saves the screen as a PNG under the build tree; returns its path.
    std::string Screenshot(const std::string& name);

    // X errors the server reported since SetUp.
    int XErrors() const;
    // The element whose text begins with `prefix`, or null.
    LayoutElement* TextElement(const char* prefix);
    // The first element of `type`, or null.
    LayoutElement* ElementOfType(unsigned type);
    // View coordinates of an element's top-left corner.
    int ViewXOf(const LayoutElement* e) const { return e->x - hw()->html.scroll_x; }
    int ViewYOf(const LayoutElement* e) const { return e->y - hw()->html.scroll_y; }

    XtAppContext app_ = nullptr;
    Display* display_ = nullptr;
    Widget shell_ = nullptr;
    Widget html_ = nullptr;
    std::string text_;
    std::vector<XFontStruct*> fonts_;
};

// The test's display depth, 8, 16 or 24.
int TestDepth();
