#pragma once

#include <string>
#include <utility>

namespace tl {

// The outcome of an action that may fail: what failed, where, and what to do about it.
struct Status {
    bool ok = true;
    std::string message;

    static Status Success() { return {}; }
    static Status Failure(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace tl
