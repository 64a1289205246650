// DNS replies, as the network hands them to setup's DNS steps. An input is the datagram.
//
// A reply that decodes names every owner and target in a form that reads back as the same name
// and prints no control character; a name that fits a question is asked again unchanged.

#include "corvel-base/text.hpp"
#include "dns-wire/message.hpp"
#include "fuzz/target.hpp"

namespace corvel::fuzz {
namespace {

using namespace dns_wire;

void require_round_trip(const Name& name) {
  const std::string text = name.to_string();
  require_printable(text);
  const auto read = Name::parse(text);
  require(read && read->labels() == name.labels() && read->is_fqdn(), "a name reads back", text);
}

void check(const Record& record) {
  require_round_trip(record.name);
  if (const auto* target = std::get_if<Name>(&record.data)) require_round_trip(*target);
  if (const auto* soa = record.soa()) {
    require_round_trip(soa->mname);
    require_round_trip(soa->rname);
  }
}

}  // namespace

void try_input(std::string_view input) {
  const std::span bytes(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  const auto message = decode_message(bytes);
  if (!message) return;
  for (const auto& question : message->questions) {
    require_round_trip(question.name);
    const auto asked = encode_query(message->header.id, question.name, question.type, true);
    require(asked && decode_message(*asked)->questions.at(0).name == question.name,
            "a question is asked again unchanged", to_hex(input));
  }
  for (const auto* section : {&message->answers, &message->authority, &message->additional}) {
    for (const auto& record : *section) check(record);
  }
}

}  // namespace corvel::fuzz
