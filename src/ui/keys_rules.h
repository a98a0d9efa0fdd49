#pragma once
// The rules behind the keyboard dialog: the key-binding format, which the taunts dialog edits
// too.

#include <string>
#include <string_view>

namespace tl::keys {

// A key-binding value holds up to two key names: "first", "first;second", ";second" or "".
// Key names are opaque: nothing here trims, checks or converts them.
struct Binding_Parts {
    std::string first;
    std::string second;
    bool operator==(const Binding_Parts&) const = default;
};

// Splits at the first ";": what stands before it is the first key, everything after it (further
// ";" included) the second. Without a ";" the whole value is the first key.
Binding_Parts Split_Binding(std::string_view value);

// The first key alone when the second is empty, else both joined by one ";".
std::string Join_Binding(std::string_view first, std::string_view second);

}  // namespace tl::keys
