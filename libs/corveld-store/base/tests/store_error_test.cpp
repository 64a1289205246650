/*
 * Pins the exact texts of store errors, of the sandbox and load balancer refusals nested in them,
 * and of input errors, and then the conversion between these families. A refusal supplies only the
 * end of a sentence, and the store error around it puts the subject and its id in front. Input
 * errors and plain failures become conflicts on their way into a store error, while an error that
 * already is one passes through unchanged. Rewording any message therefore means changing its row
 * here.
 */
#include "corveld-store/base/store_error.hpp"

#include <gtest/gtest.h>

namespace corvel::store {
namespace {

// Two ids that differ, so that a message naming both a node and a nic tag shows whether they were
// swapped.
const Uuid ID = *Uuid::parse("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");
const Uuid OTHER = *Uuid::parse("00000000-0000-4000-8000-0000000000ff");

TEST(StoreError, EveryCaseHasItsText) {
  using E = StoreError;
  // The numbers of LimitExceeded are the limit, the amount in use and the amount requested, in
  // that order: 12, 10, 4 reads "10 in use plus 4 requested exceeds 12". The optional last member
  // replaces the dimension's name in the text, so the third such row says sandbox_templates, not
  // projects.
  const std::pair<E, std::string> cases[] = {
      {{E::NotFound{}}, "not found"},
      {{E::Conflict{"x"}}, "conflict: x"},
      {{E::NameTaken{"web"}}, "name taken: web"},
      {{E::Backend{"timeout"}}, "store backend error: timeout"},
      {{E::FencedOut{"s1"}}, "fenced out: saga s1 has been adopted by another SEC"},
      {{E::PinConflict{"p"}}, "pin conflict: p"},
      {{E::CnCapacityExhausted{ID, "ram"}},
       "cn-capacity exhausted on 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b: ram"},
      {{E::AlreadyExists{"a"}}, "already exists: a"},
      {{E::ScanLimitExceeded{10000, "instances"}}, "scan limit exceeded (10000 rows): instances"},
      {{E::LimitExceeded{Dimension::Vcpus, LimitSource::StandardPlan, 12, 10, 4}},
       "vcpus limit exceeded (StandardPlan): 10 in use plus 4 requested exceeds 12"},
      {{E::LimitExceeded{Dimension::MemoryBytes, LimitSource::ProjectCap, 1, 0, 2}},
       "memory_bytes limit exceeded (ProjectCap): 0 in use plus 2 requested exceeds 1"},
      {{E::LimitExceeded{Dimension::Projects, LimitSource::Service, 2, 2, 1, "sandbox_templates"}},
       "sandbox_templates limit exceeded (Service): 2 in use plus 1 requested exceeds 2"},
      {{E::TenantMayNotProvision{ID}},
       "tenant 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b may not provision"},
      {{E::SiloLimitsNotConfigured{ID}},
       "limits for silo 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b are not configured"},
      {{E::UsageAccountingUnavailable{ID}},
       "usage accounting unavailable for tenant 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"},
      {{E::ExternalPoolExhausted{"pool"}}, "external address pool exhausted: pool"},
      {{E::SubnetExhausted{ID}},
       "subnet 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b has no free addresses"},
      {{E::NotExternalSubnet{ID}},
       "subnet 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b is not an external network"},
      {{E::ExternalSubnetOverlap{"10.0.0.0/8"}},
       "external subnet CIDR overlaps existing: 10.0.0.0/8"},
      {{E::NicTagInUse{ID}}, "nic tag 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b is still in use"},
      {{E::NicTagNotProvided{ID, OTHER}},
       "CN 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b does not provide nic_tag "
       "00000000-0000-4000-8000-0000000000ff"},
      {{E::MeteringSummaryTooLarge{"2 MiB"}}, "metering summary exceeds storage limits: 2 MiB"},
      {{E::Sandbox{
           ID, {SandboxRefusal::IllegalTransition{SandboxState::Ready, SandboxState::Starting}}}},
       "sandbox 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b cannot move from ready to starting"},
      {{E::LoadBalancer{ID, {LoadBalancerRefusal::BeingDeleted{}}}},
       "load balancer 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b is being deleted"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.to_string(), text);
    // Wrapping in the general Error must keep the typed error inside it, with the same
    // alternative, so callers can still branch on the kind.
    EXPECT_EQ(Error::of(error).find<StoreError>()->kind.index(), error.kind.index());
  }
  // The table covers all 22 alternatives, LimitExceeded three times. A new alternative breaks this
  // count, which is the cue to add its row above.
  EXPECT_EQ(std::variant_size_v<decltype(StoreError::kind)>, 22u);
}

// These texts have no subject of their own and read on from words such as "sandbox" and an id.
TEST(StoreError, RefusalsHaveTheirSentences) {
  using S = SandboxRefusal;
  using L = LoadBalancerRefusal;
  // Each refusal is turned to text as its row is built, which lets two unrelated types share one
  // table. SpecChanged takes the current generation first and the expected one second, so 4, 2
  // reads "generation 4, expected 2"; GenerationMoved and StaleGeneration use named members
  // because their orders differ.
  const std::pair<std::string, std::string> cases[] = {
      {S{S::UnexpectedState{SandboxState::Reaping}}.to_string(),
       "is reaping, not one of the expected states"},
      {S{S::GenerationMoved{.expected_generation = 3, .actual_generation = 5}}.to_string(),
       "moved to generation 5 (expected 3)"},
      {S{S::UnrecognizedValue{}}.to_string(), "carries a value this version does not recognize"},
      {S{S::TooManyPorts{16}}.to_string(),
       "already holds settings for 16 ports, the most one sandbox may"},
      {S{S::SnapshotInFlight{}}.to_string(), "is already taking a snapshot"},
      {S{S::DuplicateSnapshotName{}}.to_string(), "already has a snapshot by that name"},
      {S{S::TooManySnapshots{16}}.to_string(), "already holds 16 snapshots"},
      {S{S::NoSuchSnapshot{}}.to_string(), "has no such snapshot"},
      {S{S::RestoreInProgress{}}.to_string(), "has a restore another process is finishing"},
      {L{L::DirectAndFloatingIp{}}.to_string(),
       "cannot use both a direct external address and a floating IP"},
      {L{L::StaleGeneration{.current_generation = 7, .expected_generation = 6}}.to_string(),
       "moved to generation 7 (expected 6)"},
      {L{L::SpecChanged{4, 2}}.to_string(),
       "was changed by another update (generation 4, expected 2)"},
      {L{L::UnexpectedState{LoadBalancerState::Degraded}}.to_string(),
       "is degraded, not one of the expected states"},
      {L{L::InvalidTransition{LoadBalancerState::Deleting, LoadBalancerState::Ready}}.to_string(),
       "cannot move from deleting to ready"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

TEST(InvalidInput, EveryKindHasItsText) {
  using I = InvalidInput;
  const std::pair<I, std::string> cases[] = {
      {{"vpc", I::Empty{}}, "vpc is empty"},
      {{"vpc", I::TooLong{.given = 64, .limit = 63}}, "vpc exceeds 63 bytes (64 given)"},
      {{"vpc", I::ReservedChar{'/'}}, "vpc contains '/' which is reserved for key separators"},
      {{"vpc", I::ReservedChar{'\\'}}, R"(vpc contains '\\' which is reserved for key separators)"},
      {{"vpc", I::ControlByte{'\n'}}, "vpc contains control byte 0x0a"},
      {{"vpc", I::ControlByte{0x7f}}, "vpc contains control byte 0x7f"},
      {{"label key", I::Whitespace{}}, "label key has leading or trailing whitespace"},
      {{"mac", I::NotCanonicalMac{"AA-bb\"\t\x01"}},
       R"(mac "AA-bb\"\t\u{1}" is not a canonical MAC address (aa:bb:cc:dd:ee:ff))"},
      {{"template description", I::InvisibleChar{'\r'}},
       "template description contains the invisible character U+000D; remove it"},
      {{"d", I::InvisibleChar{0x200B}}, "d contains the invisible character U+200B; remove it"},
      {{"d", I::InvisibleChar{0xE0041}}, "d contains the invisible character U+E0041; remove it"},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(input.to_string(), text);
}

TEST(StoreError, RefusalsBecomeConflicts) {
  // The added context is there to show that it does not survive: the converted message starts at
  // "conflict:" and does not mention "create vpc".
  const auto empty = Error::of(InvalidInput{"vpc", InvalidInput::Empty{}}).context("create vpc");
  const auto converted = as_store_error(empty);
  // An ASSERT, since the next line dereferences the pointer that find returns.
  ASSERT_TRUE(converted.find<StoreError>());
  EXPECT_TRUE(converted.find<StoreError>()->is<StoreError::Conflict>());
  EXPECT_EQ(converted.message(), "conflict: vpc is empty");
  EXPECT_EQ(StoreError::from(InvalidInput{"vpc", InvalidInput::Empty{}}).to_string(),
            "conflict: vpc is empty");

  // NameTaken keeps its kind and text, with no conflict prefix. An untyped failure, as in the line
  // after it, does become a conflict.
  const auto taken = Error::of(StoreError{StoreError::NameTaken{"web"}});
  EXPECT_EQ(as_store_error(taken).message(), "name taken: web");
  EXPECT_EQ(as_store_error(fail("a rule")).message(), "conflict: a rule");
  EXPECT_EQ(conflict("range mtu {} exceeds the nic tag's {}", 9000, 1500).message(),
            "conflict: range mtu 9000 exceeds the nic tag's 1500");
}

}  // namespace
}  // namespace corvel::store
