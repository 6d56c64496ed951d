// Program entry: checks the platform, then hands over to the GUI start-up.
#include "Platform.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (!platform::socketInterfacePresent()) return platform::kNoSocketInterfaceStatus;
    platform::ignoreBrokenPipes();
    std::printf("Varlin: the access library is built; document windows are not built yet.\n");
    return 0;
}
