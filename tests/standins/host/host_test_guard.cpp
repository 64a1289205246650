// Linked into every `<lib>-host-test`: such a program changes the host it runs on, so it refuses
// to start anywhere but inside the stand-in host (or on the platform), before any test or static
// object of it has run.
#include <cstdio>
#include <cstdlib>

#include "corvel-base/host_gate.hpp"

namespace {

[[gnu::constructor(101)]] void refuse_outside_the_host() {
  if (corvel::open_host()) return;
  std::fputs(
      "this program changes the host: run it inside the stand-in host, "
      "as tests/standins/host/enter --fresh -- PROGRAM\n",
      stderr);
  std::_Exit(2);
}

}  // namespace
