// The runner of commands that change things. It prints what will change, records that as plan.json,
// asks the operator unless told not to, and then executes the steps one by one. A dry run and a
// declined run are successes. Nothing is rolled back when a step fails.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvel-args/args.hpp"
#include "corvel-base/file.hpp"
#include "corvel-base/uuid.hpp"
#include "corvel-cli-core/output.hpp"
#include "corvel-cli-core/ui.hpp"
#include "corvel-record/described.hpp"
#include "corvel-record/value.hpp"

namespace corvel::cli {

struct MutatingArgs {
  bool dry_run = false;
  bool yes = false;
  bool keep_going = false;

  void declare(args::Args& a);
};

/// What a procedure will change: lines for the operator, and facts for plan.json alone.
struct Summary {
  std::vector<std::string> lines;
  record::Value facts;

  static Summary line(std::string text) { return {{std::move(text)}}; }
  CORVEL_DESCRIBED;
};

struct PlanStep {
  std::string name;
  Summary summary;
  CORVEL_DESCRIBED;
};

struct Plan {
  Uuid run_id;
  std::string command;
  Time created_at;
  std::vector<PlanStep> steps;
  CORVEL_DESCRIBED;
};

struct RunContext {
  Uuid run_id;
  Ui& ui;
  Path directory;

  /// When present, the plan is also printed on standard output in this format.
  std::optional<OutputFormat> format;
  bool dry_run = false;
  bool lock_host = false;

  /// The context of an ordinary run: a new id and directory, plain lines, no host lock.
  static Result<RunContext> create(std::string_view tool, const MutatingArgs& mutating,
                                   const OutputArgs& output);
};

class Procedure {
 public:
  virtual ~Procedure() = default;

  virtual std::string name() const = 0;

  /// Whether there is work to do. A procedure without any is left out of the run.
  virtual Result<bool> prepare(const RunContext& context) = 0;
  virtual Summary summarize() const = 0;
  virtual Result<> execute(const RunContext& context) = 0;
};

using Procedures = std::vector<std::unique_ptr<Procedure>>;
using Step = std::function<Result<>()>;

/// A procedure that always has work: one call.
std::unique_ptr<Procedure> simple(std::string name, Summary summary, Step step);

enum class Outcome { Completed, NothingToDo, DryRun, Declined };

/// `command` is the command's words, "tenant delete", for the plan.
Result<Outcome> run_procs(Procedures procedures, const RunContext& context, std::string_view tool,
                          std::string_view command, const MutatingArgs& mutating);

Result<Outcome> run_one(std::string_view tool, std::string_view command,
                        std::unique_ptr<Procedure> procedure, const MutatingArgs& mutating,
                        const OutputArgs& output);

}  // namespace corvel::cli
