// The one way the setup driver runs one of its steps to completion. Calls block throughout this
// program, so a step is a plain function object and running it is calling it: the bridge owns the
// step, destroys it before it returns the step's output, and adds nothing of its own (no context,
// no output, no time-out). Every waiting step bounds its own waits.
#pragma once

#include <utility>

namespace corveladm::setup {

template <class Step>
auto block_on(Step step) {
  // The step ends its life here, before its output is handed back.
  auto run = [](Step owned) { return std::move(owned)(); };
  return run(std::move(step));
}

}  // namespace corveladm::setup
