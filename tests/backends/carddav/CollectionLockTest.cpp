#include "backends/carddav/CollectionLock.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvex;

namespace {

os::EnvironmentLookup runtimeFolder(const std::filesystem::path& folder) {
    return [folder](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == "XDG_RUNTIME_DIR") {
            return folder.string();
        }
        return std::nullopt;
    };
}

} // namespace

TEST(CollectionLock, ASecondRunIntoTheSameAddressBookWaitsAndAnotherAddressBookDoesNot) {
    korvex::testing::TempFolder folder;
    const auto environment = runtimeFolder(folder.path());
    const std::string book = "https://dav.example.org/anna/kunden/";
    const auto file = carddav::collectionLockFile(book, environment);
    EXPECT_EQ(file.parent_path(), folder.path());
    EXPECT_EQ(carddav::collectionLockFile(book, environment), file) << "the same name for the same address book";

    const carddav::CollectionLock first(file, book, [] { return true; });
    int asked = 0;
    try {
        carddav::CollectionLock second(file, book, [&asked] { return ++asked < 3; });
        FAIL() << "the second run did not wait";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::Interrupted);
        EXPECT_NE(error.detail().find(book), std::string::npos) << error.detail();
    }
    EXPECT_EQ(asked, 3);

    const std::string other = "https://dav.example.org/anna/lieferanten/";
    EXPECT_NE(carddav::collectionLockFile(other, environment), file);
    const carddav::CollectionLock unrelated(carddav::collectionLockFile(other, environment), other,
                                            [] { return false; });
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "only the account's own runs share it";
}
