// A copy of some bytes that ends exactly where an unreadable page begins, so a
// reader that runs past the end faults at its first byte too far instead of
// reading whatever lies behind. Used by the tests and the fuzz targets of readers
// handed a buffer without its length.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

class GuardedBuffer {
public:
    GuardedBuffer(const void* bytes, size_t size) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t data_pages = (size + page - 1) / page;
        length_ = (data_pages + 1) * page;
        void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            map_ = nullptr;
            return;
        }
        map_ = static_cast<char*>(map);
        mprotect(map_ + data_pages * page, page, PROT_NONE);
        data_ = map_ + data_pages * page - size;
        if (size) std::memcpy(data_, bytes, size);
    }
    ~GuardedBuffer() {
        if (map_) munmap(map_, length_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    char* data() const { return data_; }
    size_t size() const { return size_; }
    explicit operator bool() const { return map_ != nullptr; }

private:
    char* map_ = nullptr;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t length_ = 0;
};
