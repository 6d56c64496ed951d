// Inline images for the HTML widget: the two resolver functions the widget
// calls for every image source, the built-in Gopher icons, and the steps that
// turn a decoded image into the widget's record (transparency, renumbering of
// the colours used, reduction, caching).
#pragma once

#include <X11/Intrinsic.h>

#include "app/images/XbmXpmReaders.h"

struct InlineImage;

// The image for `src` in the document of the widget `widget` (the HTML view of a
// window): a built-in icon, a cached image, or the image fetched, decoded and
// cached now. With `noload` 1 nothing is fetched. Null when there is none.
InlineImage* ImageResolve(Widget widget, char* src, int noload);

// The same for an image the user asked for (a delayed image clicked, or one whose
// data left the cache): fetched even after an earlier interruption.
InlineImage* DelayedImageResolve(Widget widget, char* src);

// A new page is shown in `view`: its images are counted afresh against
// maxPageImagesSize. Forget drops the view's count when the view goes.
void vl_image_page_begin(Widget view);
void vl_image_page_forget(Widget view);
// Bytes of decoded images the page shown in `view` has taken so far.
long vl_image_page_bytes(Widget view);

// What the two functions above ask first: makes the window that shows `view`
// current, with its document's URL as the base for relative sources; false when
// no window shows it (they then answer nothing). The windows hand it over when
// they make the two functions a view's resolvers (vl_register_image_resolvers).
void vl_set_image_window_chooser(bool (*choose)(Widget view));

// Turns decoded pixel data (taken over) into a new record: the colours used are
// numbered by first appearance, reduced to `max_colors` with median cut when
// more are used and the visual is not TrueColor, and a transparent index shows
// `background` (after a reduction it gets a last colour entry of its own).
// Null for null data.
InlineImage* vl_image_record_from_decoded(unsigned char* data, int width, int height, vl_color_table* table,
                                          int transparent, const vl_color_table& background, int max_colors,
                                          int visual_class);

// The nine built-in icon names ("internal-gopher-image" ...), in the order of
// their records.
constexpr int kVlInternalIconCount = 9;
extern const char* const vl_internal_icon_names[kVlInternalIconCount];
constexpr int kVlInternalIconWidth = 20;
constexpr int kVlInternalIconHeight = 23;
// The X bitmap (rows of 3 bytes, least significant bit first) of icon `index`.
const unsigned char* vl_internal_icon_bits(int index);
