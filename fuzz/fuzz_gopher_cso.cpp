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
    fuzzpage::feedReply(
        data, size, [](auto next) { return HTGopher_parseCSO(HTML_new(nullptr, nullptr, nullptr), next); },
        HTInputInterrupted);
    return 0;
}
