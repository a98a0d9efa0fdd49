#pragma once

#include <string>

namespace tl::test {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The path of a fixture shipped with the tests (read-only: copy before writing).
std::string Fixture(const std::string& name);
// Copies a fixture to `target` (writable) and returns target.
std::string Copy_Fixture(const std::string& name, const std::string& target);

std::string Read_File(const std::string& path);
void Write_File(const std::string& path, const std::string& bytes);

}  // namespace tl::test
