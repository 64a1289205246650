// The seam between values and output formats. `write` tells a sink what a value is made of, in wire
// order and without the members that the tables leave out; the sink only lays it out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvel-record/any_ref.hpp"

namespace corvel::record {

class Sink {
 public:
  virtual ~Sink() = default;

  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void natural(uint64_t value) = 0;
  virtual void integer(int64_t value) = 0;
  /// Always finite. A `float` comes as the double nearest to its shortest decimal form, or as
  /// exactly its value where its record says `exact_f32`.
  virtual void real(double value) = 0;
  virtual void text(std::string_view value) = 0;

  virtual void begin_list() = 0;
  virtual void end_list() = 0;
  virtual void begin_object() = 0;
  virtual void key(std::string_view name) = 0;
  virtual void end_object() = 0;

  /// Offers the name of an externally tagged alternative as a label for the object that follows. A
  /// format without labels declines, and gets that object inside one with the name as its only key.
  virtual bool label_next_object(std::string_view) { return false; }
};

void write(AnyRef value, Sink& sink, Floats floats = Floats::Shortest);

/// The shortest digits that read back equal, recognisable as a float: "1.0", "0.25", "1e30".
std::string real_text(double finite);

}  // namespace corvel::record
