// Shared by the image reader fuzz targets: the input as an open file.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

struct FuzzFile {
    std::vector<unsigned char> bytes;
    FILE* file = nullptr;
    FuzzFile(const unsigned char* data, size_t size) : bytes(data, data + size) {
        bytes.push_back(0);  // fmemopen wants a buffer of at least one byte
        file = fmemopen(bytes.data(), size ? size : 1, "rb");
    }
    ~FuzzFile() {
        if (file) std::fclose(file);
    }
};
