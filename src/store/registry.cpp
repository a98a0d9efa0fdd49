/*
 * Keeps an in-memory copy of a Wine registry hive file, reloaded by Refresh whenever the file's
 * stamp changes. Each write becomes an Op that is applied to the copy and kept in pending_.
 * Outside any Scope, each write is committed at once. Inside a Scope, writes accumulate until the
 * outermost Scope commits, and an outermost Scope that never commits discards them. Committing
 * takes the writer lock, reloads the file, replays the pending ops on top of what is on disk, and
 * replaces the file only when the hive changed. Reads refresh first, and every key path goes
 * through Map_Path.
 */
#include "store/registry.h"

#include <algorithm>

#include "store/hive.h"
#include "store/text16.h"

namespace tl {

// One recorded write, replayed by Apply whenever the file is reloaded; name and value matter only
// to Set and Unset.
struct Registry::Op {
    enum Kind { Create, Delete, Set, Unset } kind;
    std::string keyPath;
    std::u16string name;
    Reg_Value value;
};

namespace {

// Windows lists no subkey name longer than this: the listing buffer holds 255 with its NUL.
constexpr std::size_t Max_Listed_Name = 254;
// Longer key names exist neither on Windows nor, once Wine reloads the file, under Wine.
constexpr std::size_t Max_Key_Name = 255;

// UTF-16LE with a two-byte NUL added, so "Hi" gives 48 00 69 00 00 00.
std::string String_Bytes(std::string_view utf8) {
    const std::u16string units = text16::From_Utf8(utf8);
    std::string bytes;
    bytes.reserve(units.size() * 2 + 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

// The text of string data up to its first NUL, or all of it when it has none.
std::string String_Text(const std::string& bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // A trailing odd byte is ignored.
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        const auto u = static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                             static_cast<unsigned char>(bytes[k + 1]) << 8);
        if (u == 0) break;
        units.push_back(u);
    }
    return text16::To_Utf8(units);
}

}  // namespace

Registry::Registry(std::string filePath, Registry_Options options)
    : path_(std::move(filePath)), options_(options) {}

Registry::~Registry() = default;

void Registry::Refresh() {
    const hive_file::Stamp now = hive_file::Stat(path_);
    // A stamp unchanged since the last load means the copy, with the pending ops already applied,
    // is current.
    if (loaded_ && now == stamp_) return;
    // The old copy goes first, so that two copies of a large file are never held at once.
    hive_.reset();
    std::string bytes;
    hive_file::Stamp stamp;
    readStatus_ = hive_file::Read(path_, bytes, stamp);
    // A missing or empty file yields an empty hive of options_.newFileArch. A file that fails to
    // parse does too, but its failure is kept in readStatus_, which Commit_Pending refuses.
    if (readStatus_ && stamp.exists && !bytes.empty()) {
        Status parsed;
        hive_ = Hive::Parse(std::move(bytes), parsed);
        if (!parsed)
            readStatus_ =
                Status::Failure(path_ + " is not a Wine registry file that TLConfig can read (" +
                                parsed.message + "); it will not be written over");
    }
    if (!hive_) hive_ = Hive::Empty(options_.newFileArch);
    // After a failed read, the stat stamp is kept so the failing read is not repeated until the
    // file changes.
    stamp_ = readStatus_ ? stamp : now;
    loaded_ = true;
    // Writes of the open action go on top of what is now on disk.
    changed_ = false;
    // Apply sits left of ||, so every pending op is replayed even once changed_ is true.
    for (const Op& op : pending_) changed_ = Apply(op) || changed_;
}

std::optional<std::vector<std::u16string>> Registry::Map_Path(std::string_view keyPath) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= keyPath.size(); ++i) {
        if (i == keyPath.size() || keyPath[i] == '\\') {
            // A leading, trailing or doubled backslash, or an empty path, yields nullopt.
            if (i == start) return std::nullopt;  // an empty part names no key
            parts.push_back(text16::From_Utf8(keyPath.substr(start, i - start)));
            start = i + 1;
        }
    }
    // A 32-bit program on a 64-bit prefix: wherever a key has a Wow6432Node child, the next
    // part is looked up inside it, as Wine redirects the game itself.
    return hive_->Resolve(std::move(parts), hive_->Arch() == File_Arch::Win64);
}

bool Registry::Apply(const Op& op) {
    const auto path = Map_Path(op.keyPath);
    if (!path) return false;
    // Ticks are taken per application, so replayed ops stamp keys with the time of the replay.
    const std::uint64_t ticks = hive_format::Now_Ticks();
    switch (op.kind) {
        case Op::Create:
            return hive_->Create_Key(*path, ticks);
        case Op::Delete:
            return hive_->Delete_Key(*path, ticks);
        case Op::Set:
            return hive_->Set_Value(*path, op.name, op.value, ticks);
        case Op::Unset:
            return hive_->Delete_Value(*path, op.name, ticks);
    }
    return false;
}

// Runs before anything is applied, so a refused path leaves the hive and pending_ untouched.
Status Registry::Check_Write(std::string_view keyPath) {
    const auto path = Map_Path(keyPath);
    if (!path)
        return Status::Failure("the key path \"" + std::string(keyPath) +
                               "\" has an empty part (an empty player name?); nothing was "
                               "written to " +
                               path_);
    for (const auto& part : *path)
        if (part.size() > Max_Key_Name)
            return Status::Failure("a key name in \"" + std::string(keyPath) +
                                   "\" is longer than " + std::to_string(Max_Key_Name) +
                                   " characters, which Wine cannot load; nothing was written to " +
                                   path_);
    return Status::Success();
}

Status Registry::Write_Op(Op op) {
    // Refreshing first makes the op apply to the file as it now is.
    Refresh();
    if (Status refused = Check_Write(op.keyPath); !refused) {
        if (depth_ > 0) {
            // Inside a Scope, only the first refusal is kept, since pendingError_ is replaced only
            // while it still holds success.
            if (pendingError_) pendingError_ = refused;
        } else {
            last_ = refused;
        }
        return refused;
    }
    // Outside a Scope, the op stands alone: earlier pending state is dropped, and the commit's
    // result goes to last_.
    if (depth_ == 0) {
        pending_.clear();
        changed_ = false;
    }
    changed_ = Apply(op) || changed_;
    pending_.push_back(std::move(op));
    if (depth_ == 0) last_ = Commit_Pending();
    return Status::Success();
}

void Registry::Discard_Pending() {
    pending_.clear();
    changed_ = false;
    pendingError_ = Status::Success();
    // Clearing loaded_ makes the next Refresh reload from disk even when the stamp is unchanged.
    loaded_ = false;  // drop what the discarded writes did to the copy in memory
}

Status Registry::Commit_Pending() {
    auto fail = [&](Status status) {
        Discard_Pending();
        return status;
    };
    // The order of checks: a refusal recorded in a Scope, nothing to write, an unreadable file,
    // then a missing file unless createIfMissing allows it.
    if (!pendingError_) return fail(pendingError_);
    if (pending_.empty()) return Status::Success();
    if (!readStatus_) return fail(readStatus_);
    if (!options_.createIfMissing && !stamp_.exists)
        return fail(Status::Failure("there is no " + path_ +
                                    "; run the game or winecfg once in this Wine prefix so that "
                                    "Wine creates it, then try again"));
    bool guarded = false;
    if (guard_) {
        if (Status s = guard_->Begin(); !s) return fail(s);
        guarded = true;
    }
    // Once Begin has succeeded, End runs on every return below.
    struct Guard_End {
        Commit_Guard* guard;
        ~Guard_End() {
            if (guard) guard->End();
        }
    } guardEnd{guarded ? guard_.get() : nullptr};

    hive_file::Writer_Lock lock(path_);
    if (!lock.status())
        return fail(Status::Failure("cannot save " + path_ + ": " + lock.status().message));
    // Another writer may have changed the file since it was read: apply this action to theirs.
    Refresh();
    if (!readStatus_) return fail(readStatus_);
    // Ops that changed nothing, for example on the reloaded file, need no write.
    if (!changed_) {
        pending_.clear();
        return Status::Success();
    }
    hive_file::Stamp written;
    // The text goes out as the unchanged runs of the file as read and the rewritten blocks.
    hive_file::Old_File_Keeper* keeper = guard_ ? guard_->Old_File() : nullptr;
    if (Status s = hive_file::Replace(path_, hive_->Pieces(), written, keeper); !s)
        return fail(Status::Failure("cannot save " + path_ + ": " + s.message));
    // Recording the stamp of this write keeps the next Refresh from reloading the file just
    // written.
    stamp_ = written;
    written_ = written;
    pending_.clear();
    changed_ = false;
    return Status::Success();
}

// These writers report through Last_Status() and the open Scope, which Write_Op fills in.
void Registry::CreateKeyPath(Root, std::string_view keyPath) {
    static_cast<void>(Write_Op({Op::Create, std::string(keyPath), {}, {}}));
}

void Registry::DeleteKeyPath(Root, std::string_view keyPath) {
    static_cast<void>(Write_Op({Op::Delete, std::string(keyPath), {}, {}}));
}

void Registry::WriteStringValue(Root, std::string_view keyPath, std::string_view valueName,
                                std::string_view text) {
    static_cast<void>(Write_Op({Op::Set, std::string(keyPath), text16::From_Utf8(valueName),
                                Reg_Value{REG_SZ, String_Bytes(text)}}));
}

void Registry::Write_Value(std::string_view keyPath, std::string_view valueName,
                           const Reg_Value& value) {
    static_cast<void>(
        Write_Op({Op::Set, std::string(keyPath), text16::From_Utf8(valueName), value}));
}

void Registry::Delete_Value(std::string_view keyPath, std::string_view valueName) {
    static_cast<void>(
        Write_Op({Op::Unset, std::string(keyPath), text16::From_Utf8(valueName), {}}));
}

std::string Registry::ReadStringValue(Root, std::string_view keyPath, std::string_view valueName,
                                      std::string_view defaultText) {
    const auto value = Read_Value(keyPath, valueName);
    // A missing value, or one of another type, gives defaultText. REG_SZ text is cut at its first
    // NUL.
    if (!value || value->type != REG_SZ) return std::string(defaultText);
    return String_Text(value->data);
}

std::optional<Reg_Value> Registry::Read_Value(std::string_view keyPath,
                                              std::string_view valueName) {
    Refresh();
    const auto path = Map_Path(keyPath);
    if (!path) return std::nullopt;
    return hive_->Value(*path, text16::From_Utf8(valueName));
}

std::vector<std::string> Registry::ListSubkeys(Root, std::string_view keyPath) {
    Refresh();
    const auto path = Map_Path(keyPath);
    std::vector<std::string> names;
    if (!path) return names;
    for (const auto& name : hive_->Subkeys(*path)) {
        // The listing stops at the first name longer than Max_Listed_Name, so later names are left
        // out too.
        if (name.size() > Max_Listed_Name) break;
        names.push_back(text16::To_Utf8(name));
    }
    return names;
}

std::vector<std::string> Registry::List_Value_Names(std::string_view keyPath) {
    Refresh();
    const auto path = Map_Path(keyPath);
    std::vector<std::string> names;
    if (!path) return names;
    for (const auto& name : hive_->Value_Names(*path)) names.push_back(text16::To_Utf8(name));
    return names;
}

bool Registry::Key_Exists(std::string_view keyPath) {
    Refresh();
    const auto path = Map_Path(keyPath);
    return path && hive_->Key_Exists(*path);
}

bool Registry::Redirects_32() {
    Refresh();
    return hive_->Arch() == File_Arch::Win64;
}

Status Registry::Read_Status() {
    Refresh();
    return readStatus_;
}

Scope::Scope(Registry& registry) : registry_(registry) {
    // Only the outermost Scope resets the pending state; nested Scopes share it.
    if (registry_.depth_++ == 0) {
        registry_.pending_.clear();
        registry_.changed_ = false;
        registry_.pendingError_ = Status::Success();
    }
}

Scope::~Scope() {
    // An outermost Scope left uncommitted drops its writes. A nested one records a failure, unless
    // one is already kept, so the outer commit writes nothing.
    if (!done_) {
        if (registry_.depth_ == 1)
            registry_.Discard_Pending();
        else if (registry_.pendingError_)
            registry_.pendingError_ = Status::Failure(
                "an action stopped half-way; nothing was written to " + registry_.path_);
    }
    --registry_.depth_;
}

Status Scope::Commit() {
    // A second Commit does nothing. A nested Scope only reports any kept refusal, and the
    // outermost Scope writes the file.
    if (done_) return Status::Success();
    done_ = true;
    if (registry_.depth_ > 1) return registry_.pendingError_;
    return registry_.Commit_Pending();
}

}  // namespace tl
