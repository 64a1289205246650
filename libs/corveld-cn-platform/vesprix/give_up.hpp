// The one-time signal with which a caller abandons a host command it started.
//
// A `GiveUp` is made together with its `GiveUpTrigger`; nothing is ever sent: the signal fires
// when the trigger is dropped (or pulled), and stays fired. A run that is handed the signal kills
// its child when it fires. The signal is moved, never copied.
//
// `split` hands one signal to two runs. Both halves watch the source's own state, so they fire
// the moment the source does, on whatever thread drops the trigger; no relay has to run between
// them, and a half that is dropped first leaves nothing waiting behind.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "corvel-base/process.hpp"

namespace corvel::cn_platform {

class GiveUp;

/// The sending end: dropping it fires its signal.
class GiveUpTrigger {
 public:
  GiveUpTrigger(GiveUpTrigger&& other) noexcept : token_(std::exchange(other.token_, {})) {}
  GiveUpTrigger& operator=(GiveUpTrigger&& other) noexcept;
  GiveUpTrigger(const GiveUpTrigger&) = delete;
  GiveUpTrigger& operator=(const GiveUpTrigger&) = delete;
  ~GiveUpTrigger() { pull(); }

  /// Fires the signal now, as dropping the trigger would.
  void pull();

 private:
  friend std::pair<GiveUp, GiveUpTrigger> give_up_signal();
  explicit GiveUpTrigger(CancelToken token) : token_(std::move(token)) {}

  std::optional<CancelToken> token_;
};

class GiveUp {
 public:
  GiveUp(GiveUp&&) noexcept = default;
  GiveUp& operator=(GiveUp&&) noexcept = default;
  GiveUp(const GiveUp&) = delete;
  GiveUp& operator=(const GiveUp&) = delete;

  /// A signal whose trigger nobody holds back and nobody pulls: it never fires.
  static GiveUp never();

  bool fired() const { return token_.cancelled(); }

  /// Blocks until the signal fires; at once when its trigger is already gone.
  void wait() &&;

  /// Two signals that fire when this one does, first half first.
  std::pair<GiveUp, GiveUp> split() &&;

  /// What a process run watches: it is cancelled when the signal fires.
  const CancelToken& token() const { return token_; }

 private:
  friend std::pair<GiveUp, GiveUpTrigger> give_up_signal();
  explicit GiveUp(CancelToken token) : token_(std::move(token)) {}

  CancelToken token_;
};

/// A new armed signal and its trigger.
std::pair<GiveUp, GiveUpTrigger> give_up_signal();

}  // namespace corvel::cn_platform
