// Questions on the operator's terminal. They are asked on /dev/tty, so that a command's input and
// output may be redirected; CORVEL_CLI_NO_TTY makes them act as if there were no terminal.
#pragma once

#include <string>
#include <string_view>

#include "corvel-base/result.hpp"
#include "corvel-base/secret.hpp"

namespace corvel::cli {

/// True only for "y" or "yes". Without a terminal, a usage error that points to `yes_flag`, for a
/// command whose flag has no short form.
Result<bool> prompt_yes_no(std::string_view question, std::string_view yes_flag = "-y");

/// Fails, with a plain error, unless a question can be asked and standard error is a terminal too:
/// for a question that makes sense only to somebody who has seen what was written there.
Result<> require_terminal();

/// `prompt_yes_no` under that condition.
Result<bool> prompt_confirmation(std::string_view question);

/// The same question answered by one key, without Enter: y or Y is yes, n, N or Enter is no, and
/// other keys are ignored. The answer stays on screen after the question.
Result<bool> prompt_key_confirmation(std::string_view question);

/// Asks "Username [root]: " and gives the trimmed answer. An empty one takes `fallback`; with no
/// fallback it is asked again.
Result<std::string> prompt_text(std::string_view label, std::string_view fallback = {});

/// Shows `prompt` as it stands and reads a line without echo. An interrupt brings the echo back
/// before it ends the program.
Result<Secret> prompt_password(std::string_view prompt);

/// One line of standard input, blanks included, or else the answer to `prompt`. `what` names it in
/// errors.
Result<Secret> read_password(bool from_stdin, std::string_view prompt = "Password: ",
                             std::string_view what = "password");

/// The trimmed first line of standard input, which may not be empty. `what` names it in errors:
/// "admin token".
Result<Secret> read_secret_from_stdin(std::string_view what);

}  // namespace corvel::cli
