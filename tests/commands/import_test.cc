#include "commands/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "io/files.h"
#include "media/hashing.h"
#include "repository/items.h"
#include "services/text_body.h"
#include "support/exif_writer.h"
#include "support/image_tools.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/router_harness.h"
#include "support/tmpdir_override.h"
#include "thumbnail/raster/codec.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using test_support::call;
using test_support::ExifEntry;
using test_support::is_error;
using test_support::is_ok;
using test_support::is_refusal;
using test_support::read_file;
using test_support::write_file;

constexpr std::string_view kDuplicate = "同じ内容のファイルが既にあります (id: {})";
constexpr int64_t kFileTime = 1'500'000'000;
constexpr int64_t kTakenAt = 1'588'748'889;  // 2020-05-06 07:08:09 UTC

// A JPEG carrying only an EXIF block; `salt` makes its content unique.
std::string jpeg_with_capture_time(std::optional<std::string_view> taken, std::string_view salt) {
  std::vector<ExifEntry> entries = {ExifEntry::ascii(ExifEntry::Ifd::Zero, 270, salt)};
  if (taken) {
    entries.push_back(ExifEntry::ascii(ExifEntry::Ifd::Exif, 36867, *taken));
    entries.push_back(ExifEntry::ascii(ExifEntry::Ifd::Exif, 36881, "+00:00"));
  }
  return test_support::jpeg_with_exif(entries);
}

std::optional<int64_t> birth_time(const fs::path& file) {
  struct statx status {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &status) != 0 || (status.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return status.stx_btime.tv_sec;
}

int64_t mtime_of(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  return status.st_mtime;
}

// A unix socket bound at `path`; the test closes nothing, the process ends it.
void make_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

json::Value paths_json(const std::vector<fs::path>& paths) {
  json::Value list = json::Value::array();
  for (const fs::path& path : paths) list.push_back(path.string());
  return list;
}

class ImportCommandTest : public testing::Test {
 protected:
  void SetUp() override { root_ = app_.create_library(); }

  platform::CommandReply import(const json::Value& args) {
    return call(*app_.router, "items_import", json::write(args));
  }
  // Imports `paths` (with `extra` keys added to the arguments) and returns the reply's value.
  json::Value import_ok(const std::vector<fs::path>& paths, json::Value extra = json::Value::object()) {
    extra["paths"] = paths_json(paths);
    auto reply = import(extra);
    EXPECT_TRUE(is_ok(reply));
    return reply.value;
  }

  library::Library& library() { return *app_.state.library.value; }

  // The ids of the items whose full-text row matches `query`.
  std::set<std::string> search(std::string_view query) {
    auto ids = library().db().with([&](repository::Connection& connection) {
      return connection.query<std::string>(
          "SELECT m.item_id FROM items_fts f JOIN items_fts_map m ON m.rowid = f.rowid WHERE items_fts MATCH ?1",
          {std::string("\"") + std::string(query) + "\""}, [](const repository::Row& row) { return row.text(0); });
    });
    EXPECT_TRUE(ids) << ids.error().display();
    return ids ? std::set<std::string>(ids->begin(), ids->end()) : std::set<std::string>();
  }

  std::string stored_hash(const std::string& id) {
    auto hash = library().db().with([&](repository::Connection& connection) {
      return connection.query_first<std::string>("SELECT content_hash FROM items WHERE id = ?1", {id},
                                                 [](const repository::Row& row) { return row.text(0); });
    });
    return hash && *hash ? **hash : "";
  }

  size_t item_folder_count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(root_ / "files"), fs::directory_iterator()));
  }

  std::vector<std::string> ready_ids() const {
    std::vector<std::string> ids;
    for (const auto& [event, payload] : app_.events.events()) {
      if (event == "thumbnail:ready") ids.push_back(payload["itemId"]);
    }
    return ids;
  }

  test_support::TestApp app_;
  test_support::TempDir sources_;
  fs::path root_;
};

struct NamingCase {
  std::string file_name;
  std::string content;
  std::string display_name;
  std::string ext;
  std::string kind;
  std::optional<std::string> excerpt;  // none: null
};

TEST_F(ImportCommandTest, NamesKindsAndTextFollowTheFileName) {
  test_support::convert("-size 40x30 xc:orange " + test_support::shell_quoted(sources_ / "Photo.JPG"));
  const std::vector<NamingCase> cases = {
      {"Photo.JPG", "", "Photo", "jpg", "image", std::nullopt},
      {"notes.MD", "\n  # 見出し\n本文 searchable-note", "notes", "md", "note", "# 見出し\n本文 searchable-note"},
      {"archive.tar.gz", "gz", "archive.tar", "gz", "other", std::nullopt},
      {".bashrc", "export A=1", ".bashrc", "", "other", std::nullopt},
      {"file.", "dot", "file", "", "other", std::nullopt},
      {"scan.tif", "tif", "scan", "tif", "other", std::nullopt},
      {"report.pdf", "%PDF-broken", "report", "pdf", "document", std::nullopt},
      {"letter.docx", "docx", "letter", "docx", "document", std::nullopt},
      {"data.json", "{\"k\": 1}", "data", "json", "other", "{\"k\": 1}"},
      {"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>", "drawing", "svg", "image",
       "<svg xmlns='http://www.w3.org/2000/svg'/>"},
      {"latin1.txt", "caf\xE9", "latin1", "txt", "document", ""},
      {"ÜBER.ÄBC", "unicode", "ÜBER", "äbc", "other", std::nullopt},
  };
  std::vector<fs::path> paths;
  for (const NamingCase& c : cases) {
    if (!c.content.empty()) write_file(sources_ / c.file_name, c.content);
    paths.push_back(sources_ / c.file_name);
  }
  test_support::LogCapture log;
  json::Value reply = import_ok(paths);

  ASSERT_EQ(reply["imported"].size(), cases.size()) << reply.dump();
  EXPECT_TRUE(reply["skipped"].empty());
  std::map<std::string, std::string> id_of;
  for (size_t i = 0; i < cases.size(); ++i) {
    const NamingCase& c = cases[i];
    const json::Value& item = reply["imported"][i];
    SCOPED_TRACE(c.file_name);
    const std::string id = item["id"];
    id_of[c.file_name] = id;
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-z]{26}")));
    EXPECT_EQ(item["fileName"], c.file_name);
    EXPECT_EQ(item["displayName"], c.display_name);
    EXPECT_EQ(item["ext"], c.ext);
    EXPECT_EQ(item["kind"], c.kind);
    EXPECT_EQ(item["excerpt"], c.excerpt ? json::Value(*c.excerpt) : json::Value(nullptr));
    EXPECT_EQ(item["size"], fs::file_size(paths[i]));
    EXPECT_TRUE(item["trashedAt"].is_null());
    EXPECT_EQ(item.size(), 15u);
    const fs::path copy = root_ / "files" / id / c.file_name;
    EXPECT_EQ(read_file(copy), read_file(paths[i]));
    EXPECT_TRUE(fs::exists(paths[i])) << "the source stays";
    EXPECT_EQ(stored_hash(id), *media::hashing::blake3_file_hex(paths[i]));
  }
  const json::Value& photo = reply["imported"][0];
  EXPECT_EQ(photo["width"], 40);
  EXPECT_EQ(photo["height"], 30);
  EXPECT_TRUE(reply["imported"][9]["width"].is_null()) << "an SVG has no pixel size";

  // Text goes into the full-text index, other content does not.
  EXPECT_EQ(search("searchable-note"), std::set<std::string>{id_of["notes.MD"]});
  EXPECT_EQ(search("xmlns"), std::set<std::string>{id_of["drawing.svg"]});
  EXPECT_TRUE(search("export").empty());

  // Thumbnails for the images and the PDF only: the photo's is made, the SVG's
  // and the broken PDF's fail and are logged; the docx gets no job at all.
  EXPECT_EQ(ready_ids(), std::vector<std::string>{id_of["Photo.JPG"]});
  EXPECT_TRUE(fs::exists(root_ / "thumbs" / (id_of["Photo.JPG"] + ".webp")));
  std::vector<std::string> skipped_thumbnails;
  for (const auto& line : log.lines()) {
    if (line.target == "commands::items") skipped_thumbnails.push_back(line.message);
  }
  ASSERT_EQ(skipped_thumbnails.size(), 2u);
  EXPECT_EQ(skipped_thumbnails[0].rfind("サムネイル生成をスキップ (" + id_of["report.pdf"] + "): ", 0), 0u);
  EXPECT_EQ(skipped_thumbnails[1].rfind("サムネイル生成をスキップ (" + id_of["drawing.svg"] + "): ", 0), 0u);
}

TEST_F(ImportCommandTest, ReadsTheUprightSizeAndThePositionOfImages) {
  test_support::convert("-size 40x30 xc:gray " + test_support::shell_quoted(sources_ / "turned.jpg"));
  test_support::set_exif_orientation(sources_ / "turned.jpg", 6);
  test_support::convert("-size 40x30 xc:blue " + test_support::shell_quoted(sources_ / "upside-down.jpg"));
  test_support::set_exif_orientation(sources_ / "upside-down.jpg", 3);
  ASSERT_TRUE(test_support::make_image_with_exif(
      sources_ / "placed.png",
      test_support::gps_entries({{35, 1}, {40, 1}, {30, 1}}, "N", {{139, 1}, {45, 1}, {0, 1}}, "W")));
  json::Value reply = import_ok({sources_ / "turned.jpg", sources_ / "upside-down.jpg", sources_ / "placed.png"});
  ASSERT_EQ(reply["imported"].size(), 3u) << reply.dump();
  const json::Value& turned = reply["imported"][0];
  const json::Value& upside_down = reply["imported"][1];
  const json::Value& placed = reply["imported"][2];
  EXPECT_EQ(turned["width"], 30);
  EXPECT_EQ(turned["height"], 40);
  EXPECT_TRUE(turned["latitude"].is_null());
  EXPECT_EQ(upside_down["width"], 40);
  EXPECT_EQ(upside_down["height"], 30);
  EXPECT_EQ(placed["width"], 8);
  EXPECT_NEAR(placed["latitude"].get<double>(), 35.675, 1e-9);
  EXPECT_NEAR(placed["longitude"].get<double>(), -139.75, 1e-9);
}

TEST_F(ImportCommandTest, SkipsContentThatALiveItemHas) {
  write_file(sources_ / "a.txt", "same content");
  write_file(sources_ / "b.txt", "same content");
  write_file(sources_ / "c.txt", "other content");
  json::Value first = import_ok({sources_ / "a.txt", sources_ / "b.txt", sources_ / "c.txt", sources_ / "a.txt"});
  ASSERT_EQ(first["imported"].size(), 2u);
  const std::string a_id = first["imported"][0]["id"];
  const std::string duplicate_of_a = format_message(kDuplicate, {a_id});
  EXPECT_EQ(first["skipped"], json::Value::parse(json::write(json::Value::array({
                                  {{"path", (sources_ / "b.txt").string()}, {"reason", duplicate_of_a}},
                                  {{"path", (sources_ / "a.txt").string()}, {"reason", duplicate_of_a}},
                              }))));

  // Against the library in a later call too.
  json::Value again = import_ok({sources_ / "b.txt"});
  EXPECT_TRUE(again["imported"].empty());
  EXPECT_EQ(again["skipped"][0]["reason"], duplicate_of_a);
  EXPECT_EQ(item_folder_count(), 2u);

  // An item in the trash does not count: the content comes in anew.
  ASSERT_TRUE(library().db().with_tx([&](repository::Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::items::set_trashed(connection, {a_id}, int64_t{1}));
    return {};
  }));
  json::Value after_trash = import_ok({sources_ / "b.txt"});
  ASSERT_EQ(after_trash["imported"].size(), 1u);
  EXPECT_NE(after_trash["imported"][0]["id"], a_id);
  EXPECT_EQ(after_trash["imported"][0]["fileName"], "b.txt");
}

TEST_F(ImportCommandTest, SkipsWhatIsNoRegularFileAndGoesOn) {
  write_file(sources_ / "first.txt", "first");
  write_file(sources_ / "last.txt", "last");
  fs::create_directory(sources_ / "folder");
  ASSERT_EQ(::mkfifo((sources_ / "fifo").c_str(), 0600), 0);
  make_socket(sources_ / "socket");
  const std::string with_nul = (sources_ / "first.txt").string() + std::string(1, '\0') + "hidden";

  json::Value args = {{"paths", json::Value::array({
                                    (sources_ / "first.txt").string(),
                                    (sources_ / "missing.txt").string(),
                                    (sources_ / "folder").string(),
                                    (sources_ / "fifo").string(),
                                    (sources_ / "socket").string(),
                                    "/dev/null",
                                    with_nul,
                                    "/",
                                    (sources_ / "last.txt").string(),
                                })}};
  // The page's JSON carries the NUL as \u0000.
  auto reply = call(*app_.router, "items_import", json::write(args));
  ASSERT_TRUE(is_ok(reply));
  const json::Value& result = reply.value;

  ASSERT_EQ(result["imported"].size(), 2u);
  EXPECT_EQ(result["imported"][0]["fileName"], "first.txt");
  EXPECT_EQ(result["imported"][1]["fileName"], "last.txt");
  const std::string not_regular = "通常のファイル以外の取り込みは未対応です";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {(sources_ / "missing.txt").string(), "I/O エラー: "},
      {(sources_ / "folder").string(), "フォルダの取り込みは未対応です"},
      {(sources_ / "fifo").string(), not_regular},
      {(sources_ / "socket").string(), not_regular},
      {"/dev/null", not_regular},
      {with_nul, "パスに NUL 文字が含まれています"},
      {"/", "フォルダの取り込みは未対応です"},
  };
  ASSERT_EQ(result["skipped"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const json::Value& skipped = result["skipped"][i];
    EXPECT_EQ(skipped["path"], expected[i].first);
    const std::string reason = skipped["reason"];
    if (expected[i].second.ends_with(": ")) {
      EXPECT_EQ(reason.rfind(expected[i].second, 0), 0u) << reason;
    } else {
      EXPECT_EQ(reason, expected[i].second);
    }
  }
  EXPECT_EQ(item_folder_count(), 2u);
}

TEST_F(ImportCommandTest, DatesByFileTimesOrCaptureTimeAsTheOptionsSay) {
  struct DatingCase {
    std::string options;  // the JSON of the options argument, or empty when absent
    std::optional<std::string_view> taken;
    bool modified_is_taken;
    bool created_is_taken;
  };
  const std::vector<DatingCase> cases = {
      {"", "2020:05:06 07:08:09", false, false},
      {"null", "2020:05:06 07:08:09", false, false},
      {"{}", "2020:05:06 07:08:09", false, false},
      {R"({"exifToModified":true})", "2020:05:06 07:08:09", true, false},
      {"[true]", "2020:05:06 07:08:09", true, false},
      {R"({"exifToCreated":true,"unknown":1})", "2020:05:06 07:08:09", false, true},
      {"[false,true]", "2020:05:06 07:08:09", false, true},
      {R"({"exifToModified":true,"exifToCreated":true})", "2020:05:06 07:08:09", true, true},
      {R"({"exifToCreated":true})", std::nullopt, false, false},
      // The Unix epoch itself is no capture time.
      {"[true,true]", "1970:01:01 00:00:00", false, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const DatingCase& c = cases[i];
    SCOPED_TRACE("options " + c.options);
    const fs::path source = sources_ / ("photo" + std::to_string(i) + ".jpg");
    write_file(source, jpeg_with_capture_time(c.taken, "case " + std::to_string(i)));
    ASSERT_TRUE(io::set_file_mtime(source, kFileTime));
    json::Value args = {{"paths", paths_json({source})}};
    if (!c.options.empty()) args["options"] = json::Value::parse(c.options);
    auto reply = import(args);
    ASSERT_TRUE(is_ok(reply));
    ASSERT_EQ(reply.value["imported"].size(), 1u);
    const json::Value& item = reply.value["imported"][0];

    const int64_t modified = c.modified_is_taken ? kTakenAt : kFileTime;
    const int64_t created = c.created_is_taken ? kTakenAt : birth_time(source).value_or(modified);
    EXPECT_EQ(item["modifiedAt"], modified);
    EXPECT_EQ(item["createdAt"], created);
    const std::string id = item["id"];
    EXPECT_EQ(mtime_of(root_ / "files" / id / source.filename()), modified) << "the copy carries modifiedAt";
  }
}

TEST_F(ImportCommandTest, RefusesUndecodableArgumentsBeforeImportingAnything) {
  write_file(sources_ / "a.txt", "a");
  const std::string path = json::write(json::Value((sources_ / "a.txt").string()));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", "invalid args `paths` for command `items_import`: command items_import missing required key paths"},
      {R"({"paths":null})", "invalid args `paths` for command `items_import`: invalid type: null, expected a sequence"},
      {R"({"paths":[1]})",
       "invalid args `paths` for command `items_import`: invalid type: integer `1`, expected a string"},
      {R"({"paths":[)" + path + R"(],"tags":"t"})",
       "invalid args `tags` for command `items_import`: invalid type: string \"t\", expected a sequence"},
      {R"({"paths":[)" + path + R"(],"options":true})",
       "invalid args `options` for command `items_import`: invalid type: boolean `true`, expected struct "
       "ImportOptions"},
      {R"({"paths":[)" + path + R"(],"options":{"exifToModified":null}})",
       "invalid args `options` for command `items_import`: invalid type: null, expected a boolean"},
      {R"({"paths":[)" + path + R"(],"options":[true,true,true]})",
       "invalid args `options` for command `items_import`: invalid length 3, expected struct ImportOptions with 2 "
       "elements"},
  };
  for (const auto& [args, refusal] : cases) {
    EXPECT_TRUE(is_refusal(call(*app_.router, "items_import", args), refusal)) << args;
  }
  EXPECT_EQ(item_folder_count(), 0u);
}

TEST_F(ImportCommandTest, GivesTheTagsToEveryItemOrImportsNothing) {
  ASSERT_TRUE(library().db().with([](repository::Connection& connection) -> Result<void> {
    VESPOLIN_TRY(
        connection.execute_batch("INSERT INTO tags (id, name, created_at) VALUES ('t1', 'one', 0), ('t2', 'two', 0)"));
    return {};
  }));
  write_file(sources_ / "a.txt", "a");
  write_file(sources_ / "b.txt", "b");
  json::Value tagged = import_ok({sources_ / "a.txt", sources_ / "b.txt"}, {{"tags", {"t1", "t2"}}});
  ASSERT_EQ(tagged["imported"].size(), 2u);
  auto pairs = library().db().with([](repository::Connection& connection) {
    return connection.query<std::string>("SELECT item_id || ':' || tag_id FROM item_tags ORDER BY 1", {},
                                         [](const repository::Row& row) { return row.text(0); });
  });
  ASSERT_TRUE(pairs);
  const std::string a = tagged["imported"][0]["id"], b = tagged["imported"][1]["id"];
  EXPECT_EQ(*pairs, (std::vector<std::string>{a + ":t1", a + ":t2", b + ":t1", b + ":t2"}));

  // A tag id that names no tag fails each file's transaction: nothing is kept.
  write_file(sources_ / "c.txt", "c");
  write_file(sources_ / "d.txt", "d");
  json::Value unknown = import_ok({sources_ / "c.txt", sources_ / "d.txt"}, {{"tags", {"t1", "no-such-tag"}}});
  EXPECT_TRUE(unknown["imported"].empty());
  ASSERT_EQ(unknown["skipped"].size(), 2u);
  for (const json::Value& skipped : unknown["skipped"]) {
    EXPECT_EQ(skipped["reason"].get<std::string>().rfind("データベースエラー: ", 0), 0u) << skipped.dump();
  }
  EXPECT_EQ(item_folder_count(), 2u);
  EXPECT_TRUE(search("c.txt").empty());
}

TEST_F(ImportCommandTest, BoundsTheTextReadOfAHugeFile) {
  // Three-byte characters, so the cut falls inside one and must step back to keep valid UTF-8.
  std::string content = "head-marker ";
  while (content.size() <= services::text_body::kMaxTextBytes) content += "あいうえおかきくけこ\n";
  content += "tail-marker";
  write_file(sources_ / "huge.log", content);
  json::Value reply = import_ok({sources_ / "huge.log"});
  ASSERT_EQ(reply["imported"].size(), 1u);
  const json::Value& item = reply["imported"][0];
  EXPECT_EQ(item["size"], content.size());
  EXPECT_EQ(item["excerpt"].get<std::string>().rfind("head-marker あいうえお", 0), 0u);
  EXPECT_EQ(read_file(root_ / "files" / item["id"].get<std::string>() / "huge.log"), content) << "copied whole";
  EXPECT_EQ(search("head-marker").size(), 1u);
  EXPECT_TRUE(search("tail-marker").empty());

  // The integrity check rebuilds the index from the file and takes the same text.
  ASSERT_TRUE(is_ok(call(*app_.router, "library_check")));
  EXPECT_EQ(search("head-marker").size(), 1u);
  EXPECT_TRUE(search("tail-marker").empty());
}

// A file being written while it is imported: whatever the import caught of it,
// the size and hash it records are those of the copy it stored.
TEST_F(ImportCommandTest, RecordsTheSizeAndHashOfTheStoredCopyOfAChangingFile) {
  const fs::path log = sources_ / "changing.log";
  constexpr size_t kSize = size_t{4} << 20;
  write_file(log, std::string(kSize, '.'));
  std::atomic<bool> writing = true;
  std::thread writer([&] {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
    std::string block(4096, 'a');
    for (size_t round = 0; writing; ++round) {
      block[0] = static_cast<char>('a' + round % 26);
      const auto offset = static_cast<off_t>((round * block.size()) % kSize);
      if (::pwrite(fd, block.data(), block.size(), offset) < 0) break;
      // The length changes too, as a log's does.
      if (::ftruncate(fd, static_cast<off_t>(kSize + round % 4096)) != 0) break;
    }
    ::close(fd);
  });
  std::vector<json::Value> imported;
  for (int round = 0; round < 4; ++round) {
    json::Value reply = import_ok({log});
    for (const json::Value& item : reply["imported"]) imported.push_back(item);
  }
  writing = false;
  writer.join();

  ASSERT_FALSE(imported.empty());
  for (const json::Value& item : imported) {
    const fs::path stored = root_ / "files" / item["id"].get<std::string>() / "changing.log";
    EXPECT_EQ(item["size"], fs::file_size(stored));
    EXPECT_EQ(stored_hash(item["id"]), *media::hashing::blake3_file_hex(stored));
  }
}

// Imports whose file passes through the system's temporary folder, which here is
// a folder of the test's own, to see that nothing stays behind.
class TemporaryFileImportTest : public ImportCommandTest {
 protected:
  testing::AssertionResult left_nothing_behind() const {
    if (tmpdir_.is_empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "left in the temporary folder: "
                                       << fs::directory_iterator(tmpdir_.path())->path();
  }
  // The checks of a skipped temporary file: where it was and that it is gone.
  void expect_removed_temporary_file(const json::Value& path, std::string_view folder_prefix) {
    const fs::path file = path.get<std::string>();
    EXPECT_EQ(file.parent_path().parent_path(), tmpdir_.path());
    EXPECT_EQ(file.parent_path().filename().string().rfind(folder_prefix, 0), 0u) << file;
    EXPECT_FALSE(fs::exists(file.parent_path()));
  }

  test_support::TmpdirOverride tmpdir_;
};

const std::regex kPasteName("貼り付け [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\\.png");

TEST_F(TemporaryFileImportTest, ImportsThePastedImageAsAPngFile) {
  const std::vector<uint8_t> pixels = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                       10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
  app_.clipboard.set_image({3, 2, pixels});
  auto reply = call(*app_.router, "items_import_clipboard");
  ASSERT_TRUE(is_ok(reply));
  ASSERT_EQ(reply.value["imported"].size(), 1u) << reply.value.dump();
  const json::Value& item = reply.value["imported"][0];
  const std::string file_name = item["fileName"], id = item["id"];
  EXPECT_TRUE(std::regex_match(file_name, kPasteName)) << file_name;
  EXPECT_EQ(item["displayName"], file_name.substr(0, file_name.size() - 4));
  EXPECT_EQ(item["ext"], "png");
  EXPECT_EQ(item["kind"], "image");
  EXPECT_EQ(item["width"], 3);
  EXPECT_EQ(item["height"], 2);
  auto decoded = thumbnail::codec_for_extension("png")->decode(root_ / "files" / id / file_name, 4096);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(std::vector<uint8_t>(decoded->image.data(), decoded->image.data() + decoded->image.byte_size()), pixels);
  EXPECT_EQ(ready_ids(), std::vector<std::string>{id});
  EXPECT_TRUE(left_nothing_behind());

  // The same picture again is content the library has: skipped, and its file removed all the same.
  auto again = call(*app_.router, "items_import_clipboard");
  ASSERT_TRUE(is_ok(again));
  EXPECT_TRUE(again.value["imported"].empty());
  ASSERT_EQ(again.value["skipped"].size(), 1u);
  EXPECT_EQ(again.value["skipped"][0]["reason"], format_message(kDuplicate, {id}));
  expect_removed_temporary_file(again.value["skipped"][0]["path"], "vespolin-paste-");
  EXPECT_TRUE(left_nothing_behind());
  EXPECT_EQ(ready_ids().size(), 1u);
}

TEST_F(TemporaryFileImportTest, RefusesAClipboardWithoutAUsableImage) {
  auto empty = call(*app_.router, "items_import_clipboard");
  EXPECT_TRUE(is_error(empty, "invalid_input", "クリップボードに画像がありません"));

  const std::vector<platform::ClipboardImage> short_of_pixels = {
      {2, 2, std::vector<uint8_t>(15)},
      {0xFFFFFFFF, 0xFFFFFFFF, std::vector<uint8_t>(16)},  // a size whose byte count overflows 64 bits
  };
  for (const platform::ClipboardImage& image : short_of_pixels) {
    app_.clipboard.set_image(image);
    EXPECT_TRUE(is_error(call(*app_.router, "items_import_clipboard"), "invalid_input",
                         "クリップボード画像のデータが不正です"));
  }

  app_.clipboard.set_image({0, 4, {}});
  auto unwritable = call(*app_.router, "items_import_clipboard");
  EXPECT_TRUE(is_error(unwritable, "library"));
  EXPECT_EQ(unwritable.value["message"].get<std::string>().rfind("クリップボード画像の書き出しに失敗: PNG: ", 0), 0u)
      << unwritable.value.dump();

  EXPECT_TRUE(left_nothing_behind());
  EXPECT_EQ(item_folder_count(), 0u);
}

TEST(ClipboardImport, ReadsTheClipboardBeforeLookingForALibrary) {
  test_support::TestApp app;
  EXPECT_TRUE(
      is_error(call(*app.router, "items_import_clipboard"), "invalid_input", "クリップボードに画像がありません"));
  app.clipboard.set_image({1, 1, {1, 2, 3, 4}});
  EXPECT_TRUE(is_error(call(*app.router, "items_import_clipboard"), "no_library_open"));
}

std::string url_args(std::string_view url) { return json::write(json::Value{{"url", url}}); }

TEST_F(TemporaryFileImportTest, ImportsTheDownloadedFileUnderTheNameOfItsUrl) {
  test_support::convert("-size 20x10 xc:green " + test_support::shell_quoted(sources_ / "picture.png"));
  const std::string body = read_file(sources_ / "picture.png");
  test_support::LoopbackHttpServer server([&](const test_support::ReceivedRequest&) {
    auto response = test_support::TestResponse::ok(body);
    response.headers.push_back({"Content-Type", "image/png"});
    return response;
  });
  auto reply = call(*app_.router, "items_import_url", url_args(server.url("/images/pic?size=large#top")));
  ASSERT_TRUE(is_ok(reply));
  ASSERT_EQ(reply.value["imported"].size(), 1u) << reply.value.dump();
  const json::Value& item = reply.value["imported"][0];
  const std::string id = item["id"];
  EXPECT_EQ(item["fileName"], "pic.png");
  EXPECT_EQ(item["displayName"], "pic");
  EXPECT_EQ(item["kind"], "image");
  EXPECT_EQ(item["width"], 20);
  EXPECT_EQ(read_file(root_ / "files" / id / "pic.png"), body);
  EXPECT_EQ(ready_ids(), std::vector<std::string>{id});
  EXPECT_TRUE(left_nothing_behind());

  auto again = call(*app_.router, "items_import_url", url_args(server.url("/other.png")));
  ASSERT_TRUE(is_ok(again));
  EXPECT_TRUE(again.value["imported"].empty());
  ASSERT_EQ(again.value["skipped"].size(), 1u);
  EXPECT_EQ(again.value["skipped"][0]["reason"], format_message(kDuplicate, {id}));
  expect_removed_temporary_file(again.value["skipped"][0]["path"], "vespolin-dl-");
  EXPECT_TRUE(left_nothing_behind());
  EXPECT_EQ(ready_ids().size(), 1u) << "a skipped file starts no thumbnail";
}

TEST(UrlImport, DownloadsBeforeItLooksForALibrary) {
  test_support::TestApp app;
  test_support::LoopbackHttpServer server(
      [](const test_support::ReceivedRequest&) { return test_support::TestResponse::ok("x"); });
  EXPECT_TRUE(is_error(call(*app.router, "items_import_url", url_args(server.url("/a.txt"))), "no_library_open"));
  EXPECT_EQ(server.requests().size(), 1u);

  // A refused scheme is answered before anything is fetched.
  EXPECT_TRUE(is_error(call(*app.router, "items_import_url", url_args("HTTP://" + server.url("/a.txt").substr(7))),
                       "invalid_input", "http(s) の URL を指定してください"));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(is_refusal(call(*app.router, "items_import_url", "{}"),
                         "invalid args `url` for command `items_import_url`: command items_import_url missing "
                         "required key url"));
}

TEST(ImportCommand, NeedsAnOpenLibrary) {
  test_support::TestApp app;
  EXPECT_TRUE(is_error(call(*app.router, "items_import", R"({"paths":[]})"), "no_library_open",
                       "ライブラリが開かれていません"));
  app.create_library();
  auto empty = call(*app.router, "items_import", R"({"paths":[]})");
  ASSERT_TRUE(is_ok(empty));
  EXPECT_EQ(json::write(empty.value), R"({"imported":[],"skipped":[]})");
  EXPECT_TRUE(app.events.events().empty());
}

}  // namespace
}  // namespace vespolin::commands
