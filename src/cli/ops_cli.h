#pragma once
// terrastab-ops: every operation of the library as a subcommand of one program,
// plus `map`, which draws a grid as a map (PNG, SVG or PDF). Each subcommand calls its
// operation once, so the results, messages and statuses are the operation's own.
//
// Returns the exit status: 0 on success; 2 for a usage error; 1 from check-sinks
// when the grid has sinks; 10 from area and the pipelines when the elevation used
// for the area still held sinks; otherwise the magnitude of the failing status.
int runOps(int argc, const char* const* argv);
