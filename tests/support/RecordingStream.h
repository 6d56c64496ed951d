// A sink stream that keeps every call it receives, so that stream stacks can be
// tested without any network. The test owns the object: the stream's free only
// records the call.
#pragma once

#include "access/HTFormat.h"

#include <string>
#include <vector>

namespace testsupport {

class RecordingStream : public HTStream {
public:
    explicit RecordingStream(std::string name = "recorder") : name(std::move(name)) { isa = &klass(); }

    std::string name;
    std::vector<std::string> calls;  // "put_character", "put_string", "put_block",
                                     // "end_document", "free", "handle_interrupt"
    std::string data;                // every byte received, in order
    bool ended = false;
    bool freed = false;
    bool interrupted = false;

    // Calls other than the writes, in order.
    std::vector<std::string> lifecycle() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("put_", 0) != 0) out.push_back(c);
        return out;
    }

private:
    static RecordingStream* self(HTStream* me) { return static_cast<RecordingStream*>(me); }

    static const HTStreamClass& klass() {
        static const HTStreamClass k = {
            "RecordingStream",
            [](HTStream* me) {
                self(me)->calls.push_back("free");
                self(me)->freed = true;
            },
            [](HTStream* me) {
                self(me)->calls.push_back("end_document");
                self(me)->ended = true;
            },
            [](HTStream* me, char c) {
                self(me)->calls.push_back("put_character");
                self(me)->data += c;
            },
            [](HTStream* me, const char* s) {
                self(me)->calls.push_back("put_string");
                self(me)->data += s ? s : "";
            },
            [](HTStream* me, const char* b, int n) {
                self(me)->calls.push_back("put_block");
                if (b && n > 0) self(me)->data.append(b, static_cast<std::size_t>(n));
            },
            [](HTStream* me) {
                self(me)->calls.push_back("handle_interrupt");
                self(me)->interrupted = true;
            },
        };
        return k;
    }
};

}  // namespace testsupport
