#pragma once
// Exit statuses of terrastab-ops: 0 on success, 2 for a usage error, otherwise
// what the subcommand's operation returned (the magnitude of a failing status).

namespace ops_cli {

constexpr int kUsageError = 2;

// The exit status of an operation's result. A failure's message has no line end
// of its own, so one is added when messages are on.
int finish(int status, int verbose);

}  // namespace ops_cli
