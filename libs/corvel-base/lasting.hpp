// A value that lasts as long as the process: made at compile time and never destroyed. Nothing
// runs for it before `main`, no handler is registered for it at exit, and a thread or a signal
// handler that still uses it while the process ends finds it whole.
#pragma once

namespace corvel {

/// Declare it `constinit`, so that a `T` whose default state cannot be made at compile time does
/// not compile. The destructor does nothing and is constant, which spares it the exit handler.
template <class T>
class Lasting {
 public:
  constexpr Lasting() : value_() {}
  Lasting(const Lasting&) = delete;
  Lasting& operator=(const Lasting&) = delete;
  constexpr ~Lasting() {}  // NOLINT(modernize-use-equals-default): the value stays

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  union {
    T value_;
  };
};

}  // namespace corvel
