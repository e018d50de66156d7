// Collects the mapper's debugger output while a test runs.
#pragma once

#include "mapper/values/debug_output.h"

#include <string>
#include <vector>

class DebugCapture {
public:
    // Registers this object's address as the sink's context, so the capture must stay in place
    // while it lives.
    DebugCapture() { mapper::values::SetDebugOutputSink(&DebugCapture::Collect, this); }
    // Clears the sink rather than restoring an earlier one, so only one capture should be live at
    // a time.
    ~DebugCapture() { mapper::values::SetDebugOutputSink(nullptr, nullptr); }
    const std::vector<std::string>& lines() const { return lines_; }
    int count(const std::string& line) const {
        int n = 0;
        for (const auto& l : lines_)
            n += l == line;
        return n;
    }

private:
    static void Collect(std::string_view text, void* self) {
        static_cast<DebugCapture*>(self)->lines_.emplace_back(text);
    }
    std::vector<std::string> lines_;
};
