#include "corveld-store/sandbox/record_types.hpp"

#include "corveld-store/sandbox/gates.hpp"
#include "corveld-store/sandbox/job_results.hpp"

namespace corvel::store {

std::span<const RecordType> sandbox_record_types() {
  // clang-format off
  static constexpr RecordType types[] = {
      listed<SandboxGateMode>("SandboxGateMode"),
      listed<SandboxGates>("SandboxGates"),
      listed<SandboxCreateResult>("SandboxCreateResult"),
      listed<SandboxTemplateExportResult>("SandboxTemplateExportResult"),
      listed<SandboxDestroyResult>("SandboxDestroyResult"),
      listed<SandboxPortBlueprint>("SandboxPortBlueprint"),
  };
  // clang-format on
  return types;
}

}  // namespace corvel::store
