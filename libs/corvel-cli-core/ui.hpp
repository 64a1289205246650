// How a run reports its progress.
#pragma once

#include <string_view>

#include "corvel-cli-core/print.hpp"

namespace corvel::cli {

class Ui {
 public:
  virtual ~Ui() = default;

  virtual void info(std::string_view text) = 0;
  virtual void error(std::string_view text) = 0;

  /// `index` counts from 1.
  virtual void step(size_t index, size_t count, std::string_view name) = 0;
};

/// Lines on standard error.
class PlainUi final : public Ui {
 public:
  void info(std::string_view text) override { eprintln("{}", text); }
  void error(std::string_view text) override { eprintln("{}", text); }
  void step(size_t index, size_t count, std::string_view name) override {
    eprintln("[{}/{}] {}", index, count, name);
  }
};

}  // namespace corvel::cli
