// A small ext4 file system of a test's own: an image file mounted through a loop
// device, for faults that only a real file system shows, such as a full disk
// under a memory-mapped file. Making one needs root, loop devices and mkfs.ext4;
// a machine without them gets the reason, for the test's skip message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "result.h"
#include "support/temp_dir.h"

namespace vespolin::test_support {

class SmallFileSystem {
 public:
  // Makes and mounts a file system of `kib` KiB with blocks of 1 KiB, none of
  // them kept back for root; fails with the reason it cannot.
  static Result<std::unique_ptr<SmallFileSystem>, std::string> mount(uint32_t kib);
  // Unmounts it; its files go with the image.
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  const std::filesystem::path& root() const { return mount_point_; }

  // Grows a filler file of its own until not one more byte can be written.
  void fill();
  // Shortens the filler file by one block; false when it is empty.
  bool free_block();

 private:
  SmallFileSystem();

  TempDir dir_;
  std::filesystem::path mount_point_;
  std::filesystem::path filler_;
  bool mounted_ = false;
};

}  // namespace vespolin::test_support
