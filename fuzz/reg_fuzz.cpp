// Feeds arbitrary bytes to the reader of players' .reg files, then imports what it read.
//
// Checked on every input: a refused file says why; a player that is read and imported lands in
// the registry file with every value the .reg file gave it (the last one of each name).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "store/catalogue.h"
#include "store/player_files.h"
#include "store/registry.h"
#include "store/text16.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "reg_fuzz: %s\n", what.c_str());
    std::abort();
}

// A registry file on a memory file system, so that each import costs no disk flush.
const std::string& Scratch_File() {
    static const std::string file = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(base) + "/reg_fuzz-" + std::to_string(getpid()) + ".reg";
    }();
    return file;
}

std::u16string Folded(const std::string& utf8) {
    return tl::text16::Fold(tl::text16::From_Utf8(utf8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tl::Player_File parsed;
    const tl::Status status = tl::Parse_Player_File(bytes, "fuzz.reg", parsed);
    if (!status) {
        if (status.message.empty()) Fail("a refused file gave no reason");
        return 0;
    }
    if (tl::Mdl_TL::Check_Player_Name(parsed.player).ok == false) return 0;

    const std::string& file = Scratch_File();
    std::remove(file.c_str());
    tl::Registry registry(file);
    tl::Mdl_TL store(registry);
    const tl::Status imported = tl::Import_Player(store, parsed, "", false);
    if (!imported) {
        if (imported.message.empty()) Fail("a refused import gave no reason");
        std::remove(file.c_str());
        return 0;
    }

    // What the file asked for: keys and names match without regard to case, the last wins.
    std::map<std::pair<std::u16string, std::u16string>,
             std::pair<std::pair<std::string, std::string>, tl::Reg_Value>>
        expected;
    for (const auto& key : parsed.keys)
        for (const auto& [name, value] : key.values)
            expected[{Folded(key.subPath), Folded(name)}] = {{key.subPath, name}, value};
    tl::Registry check(file);
    if (!check.Read_Status())
        Fail("the imported file does not read: " + check.Read_Status().message);
    for (const auto& [folded, entry] : expected) {
        const auto& [where, value] = entry;
        const std::string path =
            store.Player_Path(parsed.player) + (where.first.empty() ? "" : "\\" + where.first);
        if (check.Read_Value(path, where.second) != value)
            Fail("value \"" + where.second + "\" of " + path + " did not land as the file gave it");
    }
    std::remove(file.c_str());
    return 0;
}
