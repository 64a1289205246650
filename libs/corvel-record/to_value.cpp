// From typed values to generic ones.

#include "corvel-record/inspect.hpp"
#include "corvel-record/sink.hpp"
#include "corvel-record/value.hpp"

namespace corvel::record {
namespace {

// Builds a generic value from the calls of a writer. Each begin pushes an entry on `open_`, values
// land in the innermost one, and each end pops it and adds the finished container to its parent.
// Begins and ends must pair up.
class ValueSink final : public Sink {
 public:
  Value take() { return std::move(result_); }

  void null() override { add(nullptr); }
  void boolean(bool value) override { add(Value::boolean(value)); }
  void natural(uint64_t value) override { add(Value::natural(value)); }
  void integer(int64_t value) override { add(Value::integer(value)); }
  void real(double value) override { add(Value::real(value)); }
  void text(std::string_view value) override { add(value); }

  void begin_list() override { open_.emplace_back(); }
  // `close` runs before `add` does, so the list is already off the stack and lands in its parent.
  void end_list() override { add(close().elements); }
  void begin_object() override { open_.emplace_back(); }
  // The member starts without a value; the next `add` at this depth fills it in.
  void key(std::string_view name) override { open_.back().members.push_back({std::string(name)}); }
  void end_object() override { add(Object::from(close().members)); }

 private:
  /// An object has a member by the time a value arrives; a list never has one.
  struct Open {
    Array elements;
    std::vector<Member> members;
  };

  void add(Value value) {
    if (open_.empty()) {
      result_ = std::move(value);
    } else if (Open& open = open_.back(); open.members.empty()) {
      open.elements.push_back(std::move(value));
    } else {
      open.members.back().value = std::move(value);
    }
  }

  Open close() {
    Open closed = std::move(open_.back());
    open_.pop_back();
    return closed;
  }

  std::vector<Open> open_;
  Value result_;
};

}  // namespace

Value to_value(AnyRef value, Floats floats) {
  // A value that is generic already is returned as it is, without a walk.
  if (auto* generic = value.get_if<Value>()) return *generic;

  ValueSink sink;
  write(value, sink, floats);
  return sink.take();
}

Value to_value(AnyRef value) {
  return to_value(value, Floats::Shortest);
}

Value member_of(AnyRef value, std::string_view key) {
  if (auto field = value.field(key)) {
    // The field alone no longer tells which record it came from, so the float rule is taken from
    // the record here.
    bool is_exact = unwrapped(value).type().rules.exact_f32;
    return to_value(*field, is_exact ? Floats::Exact : Floats::Shortest);
  }

  AnyRef bare = unwrapped(value);
  if (auto* generic = bare.get_if<Value>()) return (*generic)[key];
  // Without flattened members a record has no keys beyond its fields, so the costly full
  // conversion below is skipped.
  if (bare.type().kind == Kind::Record && !bare.type().has_flattened) return nullptr;
  return to_value(bare)[key];
}

}  // namespace corvel::record
