// The C++ side of the conformance tests: a program that reaches every generated type and request
// builder by name. The generator writes the registrations; main.cpp has the protocol.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "corvel-http/client.hpp"
#include "corvel-record/json.hpp"

namespace corvel::probe {

/// One operation's arguments, each as the JSON of its value, and where to send it.
struct Call {
  const record::Value& arguments;
  std::string base_url;
  http::Client transport;

  bool has(std::string_view name) const { return arguments.find(name) != nullptr; }
  void read(std::string_view name, record::AnyOut out) const;

  template <class T>
  T argument(std::string_view name) const {
    T value{};
    read(name, value);
    return value;
  }

  template <class Client>
  Client client() const {
    return Client::new_with_client(base_url, transport);
  }
};

/// JSON text.
using Answer = Result<std::string>;

template <class T>
Answer answer(const Result<T>& result) {
  if (!result) return result.error();
  if constexpr (std::is_void_v<T>) {
    return "null";
  } else {
    return record::to_json(*result);
  }
}

struct Registry {
  std::map<std::string_view, Answer (*)(const Call&)> operations;
  std::map<std::string_view, Answer (*)(std::string_view json)> types;
};

/// All that the generated code of this program has registered.
Registry& registry();

bool operation(std::string_view id, Answer (*send)(const Call&));
bool type(std::string_view name, Answer (*rewrite)(std::string_view json));

Answer rewrite(std::string_view json, record::AnyOut place);

template <class T>
bool type(std::string_view name) {
  return type(name, [](std::string_view json) {
    T value{};
    return rewrite(json, value);
  });
}

}  // namespace corvel::probe
