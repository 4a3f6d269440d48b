// Reading an image from the system clipboard for the core (which calls from
// pool threads). The GTK clipboard lives on the main thread: the read is posted
// there and the calling thread waits for GTK's answer, without nesting a main loop.
#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "platform/host.h"

namespace vespolin::host {

class GtkClipboardReader : public platform::ClipboardReader {
 public:
  // Fails with invalid_input "クリップボードに画像がありません" when the clipboard
  // holds no readable image, and when called on the main thread (it would wait for itself).
  Result<platform::ClipboardImage> read_image() override;

  // The main loop has ended: waiting reads fail, and so does every later one.
  void shut_down();

  struct Request;

 private:
  std::mutex mutex_;
  bool shut_down_ = false;
  std::set<std::shared_ptr<Request>> pending_;
};

}  // namespace vespolin::host
