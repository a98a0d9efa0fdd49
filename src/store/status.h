#pragma once

#include <string>
#include <utility>

namespace tl {

// The outcome of an action that may fail: what failed, where, and what to do about it.
struct [[nodiscard]] Status {
    // What kind of failure, for callers that can do something about one kind: a refusal
    // because Wine runs for the prefix can be waited out; one the player chose (giving up the
    // wait) needs no message.
    enum class Cause { Other, Wine_Running, Cancelled };

    bool ok = true;
    std::string message;
    Cause cause = Cause::Other;

    static Status Success() { return {}; }
    static Status Failure(std::string why, Cause cause = Cause::Other) {
        return {false, std::move(why), cause};
    }
    explicit operator bool() const { return ok; }
};

}  // namespace tl
