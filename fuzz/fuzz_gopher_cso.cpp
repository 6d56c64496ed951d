// Feeds arbitrary replies to the CSO results builder of the Gopher client, as the client reads them
// byte by byte from the server. The first byte says whether the reply ends in an
// interrupt rather than at the end of the data.
#include "access/HTFormat.h"
#include "access/HTGopher.h"
#include "access/HTML.h"
#include "page_markup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool interrupt = data[0] & 1;
    std::size_t at = 1;
    HTInputInterrupted = 0;
    const int result = HTGopher_parseCSO(HTML_new(nullptr, nullptr, nullptr), [&]() -> int {
        if (at < size) return data[at++];
        HTInputInterrupted = interrupt;
        return -1;
    });
    // A reply that ends its page itself is never interrupted.
    if (result != 1 && !(interrupt && result == -29998)) std::abort();
    HTInputInterrupted = 0;
    fuzzpage::checkAndDropCurrentText();
    return 0;
}
