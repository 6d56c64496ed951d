// Fuzzes the XPM reader: the header check in front of libXpm and the conversion
// of its image into the decoded form. The text and its padding end at an
// unreadable page, so any read by the library past the padding faults.
#include "app/images/XbmXpmReaders.h"
#include "tests/support/GuardedBuffer.h"

#include <cstdlib>
#include <string>

// libXpm loses a few bytes on some malformed colour lines; that is the
// library's, not ours, so the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libXpm.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(kVlXpmPadding, '\0');
    GuardedBuffer text(padded.data(), padded.size());
    if (!text) return 0;
    int width = 0, height = 0, transparent = -1;
    vl_color_table colors[256];
    unsigned char* pixels = vl_read_xpm_text(text.data(), size, &width, &height, colors, &transparent);
    if (pixels) {
        const long n = static_cast<long>(width) * height;
        volatile unsigned char edge = static_cast<unsigned char>(pixels[0] + pixels[n - 1]);
        (void)edge;
        std::free(pixels);
    }
    return 0;
}
