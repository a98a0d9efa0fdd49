#pragma once

#include <string>

#include "store/reg_format.h"
#include "store/registry.h"
#include "store/status.h"

namespace tl {

// Writes registry keys as a .reg file, the way regedit exports them: the header line, then
// each key as a blank line, its [key] line and its values; a blank line ends the file.
class Reg_Writer {
  public:
    explicit Reg_Writer(Reg_Format format);

    // A key line without values. Refuses a name with a line break, or one that REGEDIT4
    // cannot hold.
    Status Add_Key_Line(const std::string& fileKey);
    // The key `registryPath` of `registry`, named `fileKey` in the file, with its values and
    // every key below it. Refuses what the format cannot hold, naming the key and the value.
    Status Add_Key(Registry& registry, const std::string& registryPath, const std::string& fileKey);

    // The file: UTF-16LE with its byte-order mark, or Windows-1252 for REGEDIT4.
    std::string Bytes() const;

  private:
    Status Add_Value(const std::string& fileKey, const std::string& name, const Reg_Value& value);

    Reg_Format format_;
    std::u16string text_;
};

}  // namespace tl
