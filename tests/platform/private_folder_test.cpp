// The program's private folder: where it is, and that it is made private.
#include "platform/system/private_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace {

// Sets or clears an environment variable for the test's life.
class ScopedVariable {
 public:
  // The old value is saved before the change, so the destructor can restore it, or unset the
  // variable if there was none; a null value unsets it for the test.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

struct PlaceCase {
  const char* Name;
  const char* Runtime;
  const char* Cache;
  const char* Home;
  const char* Path;
};

// gtest prints a parameter through PrintTo, so failures show the case name.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.Name; }

class PrivateFolderPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PrivateFolderPlace, FollowsTheUsersFolders) {
  const PlaceCase& c = GetParam();
  ScopedVariable runtime("XDG_RUNTIME_DIR", c.Runtime), cache("XDG_CACHE_HOME", c.Cache),
      home("HOME", c.Home);
  EXPECT_EQ(c.Path, PrivateFolderPath("vesta-agent"));
}

// Each row sets XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME (null unsets) and gives the expected
// folder: runtime first, then cache, then .cache under HOME; relative or empty values are skipped,
// and a trailing slash is not doubled.
const PlaceCase kPlaces[] = {
    {"RuntimeFolderFirst", "/run/user/1000", "/home/u/.cache", "/home/u", "/run/user/1000/vesta-agent"},
    {"CacheWithoutRuntime", nullptr, "/var/cache/u/", "/home/u", "/var/cache/u/vesta-agent"},
    {"HomeCacheWithoutEither", nullptr, nullptr, "/home/u", "/home/u/.cache/vesta-agent"},
    {"RelativeValuesDoNotCount", "run", "cache", "/home/u", "/home/u/.cache/vesta-agent"},
    {"EmptyRuntimeDoesNotCount", "", nullptr, "/home/u/", "/home/u/.cache/vesta-agent"},
};

// The case name also names each instantiated test.
INSTANTIATE_TEST_SUITE_P(Platform, PrivateFolderPlace, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PrivateFolder, IsMadeWithItsMissingParentsForTheOwnerAlone) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("private-folder-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  const std::string folder = (root / "cache" / "vesta-agent").string();
  std::string error;
  // root exists but root/cache does not, so the call must create both levels.
  ASSERT_TRUE(MakePrivateFolder(folder, error)) << error;
  for (const std::string& level : {folder, (root / "cache").string()}) {
    struct stat st {};
    ASSERT_EQ(0, stat(level.c_str(), &st)) << level;
    // Both the folder and the parent it made get mode 0700: owner only, with no setuid, setgid or
    // sticky bit.
    EXPECT_EQ(0700u, st.st_mode & 07777) << level;
  }
  // A folder that is already there still counts as success.
  EXPECT_TRUE(MakePrivateFolder(folder, error)) << "there already: " << error;
  std::filesystem::remove_all(root);
  EXPECT_FALSE(MakePrivateFolder("relative/folder", error));
}

}  // namespace
