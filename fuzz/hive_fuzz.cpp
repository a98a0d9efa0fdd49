// Feeds arbitrary bytes to the registry file parser, then edits what it parsed.
//
// Checked on every input that parses:
//  - saving it unchanged gives back the very same bytes;
//  - after each Set_Value / Create_Key / Delete_Key the saved text parses again, reads the
//    change back, and shows the same keys, values and spellings as the hive in memory.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/hive.h"
#include "store/text16.h"

namespace {

using tl::Hive;
using tl::Key_Path;
using tl::Reg_Value;

constexpr std::size_t Max_Keys = 96;
constexpr std::uint64_t Ticks = 133000000000000000ULL;  // a fixed time keeps runs repeatable

// Stops with the text that showed the fault, kept in hive_fuzz-failed.reg for a closer look.
[[noreturn]] void Fail(const std::string& what, const std::string& text) {
    if (std::FILE* f = std::fopen("hive_fuzz-failed.reg", "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "hive_fuzz: %s (the text is in hive_fuzz-failed.reg)\n", what.c_str());
    std::abort();
}

std::string Short(std::u16string_view name) {
    std::string out = tl::text16::To_Utf8(name.substr(0, 40));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return name.size() > 40 ? out + "..." : out;
}

std::string Show(const Key_Path& path) {
    std::string out;
    for (const auto& part : path) out += "\\" + Short(part);
    return out.empty() ? "(root)" : out;
}

void Walk(const Hive& hive, Key_Path& path, std::vector<Key_Path>& out) {
    for (const auto& name : hive.Subkeys(path)) {
        if (out.size() >= Max_Keys) return;
        path.push_back(name);
        out.push_back(path);
        Walk(hive, path, out);
        path.pop_back();
    }
}

std::vector<Key_Path> Keys_Of(const Hive& hive) {
    std::vector<Key_Path> keys;
    Key_Path path;
    Walk(hive, path, keys);
    return keys;
}

bool Same_Key(const Key_Path& a, const Key_Path& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (tl::text16::Compare_Names(a[i], b[i]) != 0) return false;
    return true;
}

// What the saved text must show again: every key, value and data. A key's spelling may move to
// another block's when the block that first spelled it goes (an unsorted file), as in Wine.
void Same_Content(const Hive& memory, const Hive& reparsed, const std::string& text) {
    const auto keys = Keys_Of(memory);
    const auto again = Keys_Of(reparsed);
    if (!std::equal(keys.begin(), keys.end(), again.begin(), again.end(), Same_Key))
        Fail("the saved text shows other keys than memory", text);
    for (const auto& key : keys) {
        const auto names = memory.Value_Names(key);
        if (names != reparsed.Value_Names(key))
            Fail("the saved text shows other value names under " + Show(key), text);
        for (const auto& name : names)
            if (memory.Value(key, name) != reparsed.Value(key, name))
                Fail("value \"" + Short(name) + "\" of " + Show(key) +
                         " reads otherwise from the saved text",
                     text);
    }
}

const std::u16string Key_Names[] = {
    u"Key",
    u"KEY",
    u"\u00e9",
    u"\u00e9a",  // a \x escape followed by a hex digit
    u"[y",
    u"a]b",
    u"_x",
    u"tab\tname",
    u"q\"uote",
    u"Wow6432Node",
    u"\U0001F30E",
    std::u16string(1, char16_t(0xD800)),
    std::u16string(300, u'k'),
    std::u16string(u"Key\0Key", 7),  // not the path Key\Key
    std::u16string(u"end\0", 4),
};

const std::u16string Value_Names[] = {
    u"",
    u"Name",
    u"NAME",
    u"@",
    u"with \"quotes\"",
    u"back\\slash",
    u"line\nbreak",
    std::u16string(u"nul\0mid", 7),
    std::u16string(u"end\0", 4),
    u"\u00e91",
    u"\x01"
    u"5",
    std::u16string(2000, u'v'),
};

const std::u16string Texts[] = {
    u"",
    u"plain",
    u"\"quoted\" and \\back\\slashed\\",
    u"two\r\nlines\n",
    std::u16string(u"nul\0inside", 10),
    u"\u00e9a\u00e9g\U0001F600",
    u"\x01"
    u"5\x07\x1b\x7f",
    u"[brackets] ;semi",
    std::u16string(5000, u'x'),
};

std::string Bytes_Of(std::u16string_view units, bool terminate) {
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    if (terminate) out.append(2, '\0');
    return out;
}

Reg_Value Pick_Value(FuzzedDataProvider& fdp) {
    const auto& text = Texts[fdp.ConsumeIntegralInRange<std::size_t>(0, std::size(Texts) - 1)];
    switch (fdp.ConsumeIntegralInRange(0, 8)) {
        case 0:
            return {tl::REG_SZ, Bytes_Of(text, true)};
        case 1:
            return {tl::REG_EXPAND_SZ, Bytes_Of(text, true)};
        case 2:
            return {tl::REG_MULTI_SZ, Bytes_Of(std::u16string(u"one\0two\0", 8) + text, true)};
        case 3: {
            const auto dw = fdp.ConsumeIntegral<std::uint32_t>();
            return {tl::REG_DWORD, std::string(reinterpret_cast<const char*>(&dw), 4)};
        }
        case 4:
            return {tl::REG_DWORD, "\x01\x02\x03"};
        case 5:
            return {tl::REG_BINARY, fdp.ConsumeBytesAsString(fdp.ConsumeIntegralInRange(0, 300))};
        case 6:
            return {tl::REG_SZ, Bytes_Of(text, false) + "z"};  // odd length: kept as hex(1)
        case 7:
            return {tl::REG_SZ, Bytes_Of(text, false)};  // no terminator
        default:
            return {fdp.ConsumeIntegral<std::uint32_t>(), fdp.ConsumeBytesAsString(9)};
    }
}

// An existing key, a new key below one, or a new key at the top; spelled as the registry
// would ask for it (existing parts as first created).
Key_Path Pick_Path(FuzzedDataProvider& fdp, const Hive& hive, const std::vector<Key_Path>& keys) {
    Key_Path path;
    const int shape = fdp.ConsumeIntegralInRange(0, 3);
    if (shape < 3 && !keys.empty())
        path = keys[fdp.ConsumeIntegralInRange<std::size_t>(0, keys.size() - 1)];
    if (shape != 0 || path.empty()) {
        const int depth = fdp.ConsumeIntegralInRange(1, 2);
        for (int i = 0; i < depth; ++i)
            path.push_back(
                Key_Names[fdp.ConsumeIntegralInRange<std::size_t>(0, std::size(Key_Names) - 1)]);
    }
    return hive.Canonical(path);
}

std::unique_ptr<Hive> Reparse(const std::string& text) {
    tl::Status status;
    auto hive = Hive::Parse(text, status);
    if (!hive) Fail("the saved text does not parse: " + status.message, text);
    if (hive->Serialize() != text) Fail("the saved text does not round-trip", text);
    return hive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    tl::Status status;
    auto hive = Hive::Parse(input, status);
    if (!hive) {
        if (status || status.message.empty()) Fail("a refused file gave no reason", input);
        return 0;
    }
    if (hive->Serialize() != input) Fail("an unchanged hive does not save as it was read", input);

    FuzzedDataProvider fdp(data, size);
    const int ops = fdp.ConsumeIntegralInRange(1, 4);
    for (int op = 0; op < ops; ++op) {
        const auto keys = Keys_Of(*hive);
        const int kind = fdp.ConsumeIntegralInRange(0, 3);
        const Key_Path path = Pick_Path(fdp, *hive, keys);
        std::string what;
        if (kind <= 1) {
            const auto& name =
                Value_Names[fdp.ConsumeIntegralInRange<std::size_t>(0, std::size(Value_Names) - 1)];
            const Reg_Value value = Pick_Value(fdp);
            hive->Set_Value(path, name, value, Ticks);
            what = "setting \"" + Short(name) + "\" of " + Show(path);
            if (hive->Value(path, name) != value)
                Fail(what + " is not read back", hive->Serialize());
            const std::string text = hive->Serialize();
            if (Reparse(text)->Value(path, name) != value)
                Fail(what + " is not read back from the saved text", text);
        } else if (kind == 2) {
            hive->Create_Key(path, Ticks);
            what = "creating " + Show(path);
            const std::string text = hive->Serialize();
            if (!hive->Key_Exists(path) || !Reparse(text)->Key_Exists(path))
                Fail(what + " left no key", text);
        } else {
            hive->Delete_Key(path, Ticks);
            what = "deleting " + Show(path);
            const std::string text = hive->Serialize();
            if (hive->Key_Exists(path) || Reparse(text)->Key_Exists(path))
                Fail(what + " left the key", text);
        }
        const std::string text = hive->Serialize();
        Same_Content(*hive, *Reparse(text), text);
    }
    return 0;
}
