/*
 * Pairs each CLI11 subcommand with its action and, after the parse, runs the first parsed one. The
 * option text recorded earlier goes into the shared provenance just before the action, so that the
 * action's outputs can carry it. A std::bad_alloc that escapes the action becomes the status
 * -GRID_NO_MEMORY.
 */
#include "cli/subcommands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>

#include "cli/exit_status.h"
#include "grid/status.h"
#include "options/progress_lines.h"

namespace ops_cli {

namespace {

bool given(const CLI::App& sub, const std::string& name) {
  // The no-throw lookup makes an option the subcommand does not have count as not given, so any
  // subcommand can be asked.
  const CLI::Option* o = sub.get_option_no_throw(name);
  return o != nullptr && o->count() > 0;
}

// -q, or a report level of 0: the progress lines are silenced with the messages.
bool quiet(const CLI::App& sub) {
  if (given(sub, "--quiet")) return true;
  return given(sub, "--verbose") && sub.get_option("--verbose")->as<long long>() == 0;
}

}  // namespace

CLI::App* Subcommands::add(const std::string& name, const std::string& description, const std::string& example,
                           std::function<int()> action) {
  CLI::App* sub = app_.add_subcommand(name, description);
  sub->footer("Example:\n  " + example);
  actions_.emplace_back(sub, std::move(action));
  return sub;
}

std::string Subcommands::parsedName() const {
  for (const auto& [subcommand, action] : actions_)
    if (subcommand->parsed()) return subcommand->get_name();
  return {};
}

void Subcommands::recordGivenText() { options::recordGivenText(app_, given_); }

int Subcommands::runParsed() {
  try {
    for (const auto& [subcommand, action] : actions_)
      if (subcommand->parsed()) {
        provenance_.program = "terrastab-ops";
        provenance_.command = subcommand->get_name();
        provenance_.parameters = options::givenParameters(*subcommand, given_);
        // A named object, so it lives until action() has returned; a temporary would be destroyed
        // before the action starts.
        const options::ProgressScope progress(options::showProgress(given(*subcommand, "--progress"), quiet(*subcommand)));
        return action();
      }
  } catch (const std::bad_alloc&) {
    std::fputs("Insufficient memory!\n", stderr);
    return -GRID_NO_MEMORY;
  }
  return kUsageError;
}

}  // namespace ops_cli
