/*
 * Builds a library on disk and asks a FolderScope to open files in it by percent-encoded URL path.
 * The fixture allows three folders of the library, and open() then returns a descriptor with the
 * size and resolved path, or an error. The cases try to leave those folders through dot segments,
 * escapes, links and similar names, and also ask for things that are not regular files.
 */
#include "host/file_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>

namespace vespolin::host {
namespace {

namespace fs = std::filesystem;

// Percent-encodes each segment of an absolute path, as the page's convertFileSrc does.
std::string file_url_path(const fs::path& path) {
  std::string out;
  // The root is left out and each segment brings its own leading slash. Bytes are encoded, not
  // characters, so 写 becomes %E5%86%99.
  for (const auto& part : path.relative_path()) {
    out += '/';
    // Unsigned, because std::isalnum is undefined for negative values and %02X has to print
    // exactly two digits.
    for (unsigned char c : part.string()) {
      if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
        out += static_cast<char>(c);
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        out += escaped;
      }
    }
  }
  return out;
}

class FolderScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs that overlap apart; the removal below clears what an aborted
    // run with the same id left behind.
    root_ = fs::temp_directory_path() / ("vespolin-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    library_ = root_ / "photos.vespolin";
    // "files-old" begins with the name of an allowed folder, so a plain comparison of string
    // prefixes would wrongly let it through.
    for (const char* folder : {"files/01a", "thumbs", "trash/02b", "files-old", "vespolin-extra"}) {
      fs::create_directories(library_ / folder);
    }
    fs::create_directories(root_ / "outside");
    write(library_ / "files/01a/写真 1.png", "png");
    write(library_ / "thumbs/01a.webp", "webp");
    write(library_ / "trash/02b/old.txt", "old");
    write(library_ / "files-old/x.png", "sibling");
    write(library_ / "vespolin.json", "{}");
    write(root_ / "outside/secret.txt", "secret");
    // Of the three links, this one and "outdir" lead out of the library, while "inside.webp" leads
    // into another allowed folder and must work.
    fs::create_symlink(root_ / "outside/secret.txt", library_ / "files/01a/escape.txt");
    fs::create_symlink(library_ / "thumbs/01a.webp", library_ / "files/01a/inside.webp");
    fs::create_directory_symlink(root_ / "outside", library_ / "files/01a/outdir");
    // An ordinary blocking open of a FIFO for reading waits for a writer, so this entry also shows
    // that open() does not hang.
    ASSERT_EQ(::mkfifo((library_ / "files/01a/pipe").c_str(), 0600), 0);
    // The library folder itself is not allowed, which is what keeps vespolin.json out of reach.
    for (const char* folder : {"files", "thumbs", "trash"}) ASSERT_TRUE(scope_.allow_directory(library_ / folder));
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

  fs::path root_;
  fs::path library_;
  FolderScope scope_;
};

TEST_F(FolderScopeTest, ServesOnlyRegularFilesInsideTheAllowedFolders) {
  struct Case {
    std::string url_path;
    bool served;
    std::string why;
  };
  const std::string lib = file_url_path(library_);
  // The paths are written out by hand after the encoded library path, since file_url_path would
  // turn the percent sign of an escape into %25. The substr(1) drops the leading slash that the
  // helper adds.
  const Case cases[] = {
      {lib + "/files/01a/" + file_url_path("写真 1.png").substr(1), true, "encoded name in files"},
      {lib + "/thumbs/01a.webp", true, "thumbnail"},
      {lib + "/trash/02b/old.txt", true, "trashed file"},
      {lib + "/files/01a/inside.webp", true, "link to a file of another allowed folder"},
      {lib + "/files/01a/escape.txt", false, "link out of the folder"},
      {lib + "/files/01a/outdir/secret.txt", false, "linked folder out of the folder"},
      {lib + "/files/../vespolin.json", false, "dot-dot"},
      {lib + "/files/%2e%2e/vespolin.json", false, "encoded dot-dot"},
      {lib + "/files/%2E%2E/vespolin.json", false, "upper-case encoded dot-dot"},
      {lib + "/files/01a/..%2f..%2fvespolin.json", false, "encoded slash"},
      {lib + "/files/./01a/old.txt", false, "dot segment"},
      {lib + "/files//01a/x", false, "empty segment"},
      {lib + "/files/01a/%00", false, "encoded NUL"},
      {lib + "/files/01a/%zz", false, "malformed escape"},
      {lib + "/files-old/x.png", false, "look-alike sibling folder"},
      {lib + "/vespolin.json", false, "library file outside the folders"},
      {lib + "/files", false, "the folder itself"},
      {lib + "/files/01a", false, "a folder below"},
      {lib + "/files/01a/pipe", false, "a FIFO"},
      {lib + "/files/01a/missing.png", false, "missing file"},
      {file_url_path(root_ / "outside/secret.txt"), false, "outside every library"},
      {"files/01a/x", false, "relative path"},
  };
  for (const auto& c : cases) {
    const auto opened = scope_.open(c.url_path);
    EXPECT_EQ(static_cast<bool>(opened), c.served) << c.why << ": " << c.url_path;
  }
}

TEST_F(FolderScopeTest, OpensTheFileItNamed) {
  const auto opened = scope_.open(file_url_path(library_ / "thumbs/01a.webp"));
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(opened->size, 4u);
  // Compared in canonical form, because the temporary folder may itself be reached through a link.
  EXPECT_EQ(opened->real_path, fs::canonical(library_ / "thumbs/01a.webp"));
  char bytes[8] = {};
  // Asks for eight bytes and gets four, so the descriptor stands at the start of the file and the
  // file ends where size says.
  EXPECT_EQ(::read(opened->fd.get(), bytes, sizeof bytes), 4);
  EXPECT_EQ(std::string_view(bytes, 4), "webp");
}

TEST_F(FolderScopeTest, NothingIsServedBeforeAFolderIsAllowed) {
  FolderScope empty;
  EXPECT_FALSE(empty.open(file_url_path(library_ / "thumbs/01a.webp")));
}

TEST_F(FolderScopeTest, ALibraryReachedThroughALinkIsServed) {
  const fs::path link = root_ / "link.vespolin";
  fs::create_directory_symlink(library_, link);
  FolderScope scope;
  // Allowing the folder by its linked path covers both spellings of it, but only "thumbs": the
  // photo under "files" stays refused through the same link.
  ASSERT_TRUE(scope.allow_directory(link / "thumbs"));
  EXPECT_TRUE(scope.open(file_url_path(link / "thumbs/01a.webp")));
  EXPECT_TRUE(scope.open(file_url_path(library_ / "thumbs/01a.webp")));
  EXPECT_FALSE(scope.open(file_url_path(link / "files/01a/写真 1.png")));
}

TEST(DecodeFileUrlPath, DecodesEachSegment) {
  // Six escaped bytes join into two characters, and %23 gives a "#" that would start a fragment if
  // left bare in a URL.
  const auto path = decode_file_url_path("/home/%E5%86%99%E7%9C%9F/a%20b%23c.png");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, fs::path("/home/写真/a b#c.png"));
}

}  // namespace
}  // namespace vespolin::host
