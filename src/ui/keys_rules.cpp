#include "ui/keys_rules.h"

namespace tl::keys {

Binding_Parts Split_Binding(std::string_view value) {
    // ";" is plain ASCII, so a byte search never cuts a UTF-8 character in two.
    const auto separator = value.find(';');
    if (separator == std::string_view::npos) return {std::string(value), {}};
    return {std::string(value.substr(0, separator)), std::string(value.substr(separator + 1))};
}

std::string Join_Binding(std::string_view first, std::string_view second) {
    std::string value(first);
    if (!second.empty()) {
        value += ';';
        value += second;
    }
    return value;
}

}  // namespace tl::keys
