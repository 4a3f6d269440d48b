// The small interfaces through which the core reaches the desktop layer.
// Each has a real implementation in the desktop layer (or the core, where it
// needs no desktop) and an in-memory fake in the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/json.h"

namespace vespolin::platform {

// Sends events to the page. Fire-and-forget: never waits for the page or the main
// thread, so it may be called while holding the library slot or the Db lock.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends `event` (for example "thumbnail:ready") with its payload; failures are dropped.
  virtual void emit(std::string_view event, const json::Value& payload) = 0;
};

// Runs blocking work off the calling thread.
class BlockingPool {
 public:
  virtual ~BlockingPool() = default;
  // Starts `task` on a pool thread and returns at once.
  virtual void spawn(std::function<void()> task) = 0;
};

// The folders that the page's local-file URLs may read.
class LocalFileScope {
 public:
  virtual ~LocalFileScope() = default;
  // Allows `folder` and everything below it until the program ends.
  virtual Result<void> allow_directory(const std::filesystem::path& folder) = 0;
};

// An image read from the system clipboard, as tight 8-bit RGBA rows. A plain
// record as the desktop hands it over: nothing guarantees that `pixels` holds
// width × height × 4 bytes, so its reader checks it (the paste command does).
// The decoders' thumbnail::RgbaImage cannot stand in for it: it sits in a layer
// above this interface, and it holds its size invariant by construction.
struct ClipboardImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;
};

class ClipboardReader {
 public:
  virtual ~ClipboardReader() = default;
  // Reads the clipboard's image; fails when there is none or it cannot be read.
  // May block the calling thread (never call it while holding the library slot).
  virtual Result<ClipboardImage> read_image() = 0;
};

// Hands files to other applications.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Opens `file` with the desktop's default application for it.
  virtual Result<void> open_default(const std::filesystem::path& file) = 0;
  // Starts the application `app` with `file` as its argument, without waiting for it.
  virtual Result<void> open_with(const std::filesystem::path& app, const std::filesystem::path& file) = 0;
  // Shows `file` selected in the file manager (else opens its folder).
  virtual Result<void> reveal(const std::filesystem::path& file) = 0;
};

}  // namespace vespolin::platform
