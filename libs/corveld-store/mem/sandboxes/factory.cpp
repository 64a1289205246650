/*
 * Defines the sandbox store factory, which ignores its frame and returns null.
 */
#include "corveld-store/mem/families.hpp"
#include "corveld-store/contract/sandbox_store.hpp"
namespace corvel::store::mem {
std::unique_ptr<SandboxStore> make_sandbox_store(Frame&) { return nullptr; }
}
