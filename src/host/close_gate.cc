/*
 * Holds back a window's close until the page answers or a timer runs out. The gate hangs on the
 * window as object data, where the free functions find it; without one, close_window() closes
 * plainly and keep_window_open() does nothing. A running timer marks a close the page has been
 * told about.
 */
#include "host/close_gate.h"

#include "platform/log.h"

namespace vespolin::host {
namespace {

constexpr std::string_view kLogTarget = "host::close_gate";
constexpr const char* kGateKey = "vespolin-close-gate";

class CloseGate {
 public:
  CloseGate(GtkWindow* window, EventHub& events, std::chrono::milliseconds grace)
      : window_(window), events_(events), grace_(grace) {}
  ~CloseGate() {
    // The window can go during the grace period; the timer would then call a deleted gate.
    if (timer_ != 0) g_source_remove(timer_);
  }
  CloseGate(const CloseGate&) = delete;
  CloseGate& operator=(const CloseGate&) = delete;

  void connect() { g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this); }

  void close_now() {
    // Set before the close, because gtk_window_close() raises "delete-event" again and on_delete()
    // must now let it pass.
    released_ = true;
    stop_grace();
    gtk_window_close(window_);
  }

  void stop_grace() {
    if (timer_ != 0) {
      g_source_remove(timer_);
      // Zero lets the next close tell the page again.
      timer_ = 0;
    }
  }

 private:
  // TRUE keeps the window open.
  static gboolean on_delete(GtkWindow*, GdkEvent*, CloseGate* self) {
    if (self->released_) return FALSE;
    const std::string event(kCloseRequestedEvent);
    if (!self->events_.listens(event)) return FALSE;
    // Further closes during the grace period neither repeat the event nor extend the wait: with
    // 3000 ms, closes at 0 s and 2 s still end at 3 s.
    if (self->timer_ == 0) {
      self->events_.send_if_listened(event, json::Value());
      self->timer_ = g_timeout_add(static_cast<guint>(self->grace_.count()), on_grace_over, self);
    }
    return TRUE;
  }

  static gboolean on_grace_over(gpointer data) {
    auto* self = static_cast<CloseGate*>(data);
    // Cleared first so that close_now() does not remove the source now running; the return value
    // ends it.
    self->timer_ = 0;
    platform::log_warn(kLogTarget, "ページの応答がないため、ウィンドウを閉じます");
    self->close_now();
    return G_SOURCE_REMOVE;
  }

  GtkWindow* window_;
  EventHub& events_;
  std::chrono::milliseconds grace_;
  guint timer_ = 0;
  bool released_ = false;
};

CloseGate* gate_of(GtkWindow* window) { return static_cast<CloseGate*>(g_object_get_data(G_OBJECT(window), kGateKey)); }

}  // namespace

void hold_close_for_page(GtkWindow* window, EventHub& events, std::chrono::milliseconds grace) {
  auto* gate = new CloseGate(window, events, grace);
  gate->connect();
  // The window owns the gate from here and deletes it through this callback.
  g_object_set_data_full(G_OBJECT(window), kGateKey, gate, [](gpointer data) { delete static_cast<CloseGate*>(data); });
}

void close_window(GtkWindow* window) {
  if (auto* gate = gate_of(window)) {
    gate->close_now();
  } else {
    gtk_window_close(window);
  }
}

void keep_window_open(GtkWindow* window) {
  if (auto* gate = gate_of(window)) gate->stop_grace();
}

}  // namespace vespolin::host
