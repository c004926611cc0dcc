#pragma once
// The program's command line: slope grid, area grid, soil bulk density (kg/m3),
// friction angle (degrees), soil depth (m), cohesion (N/m2) and an optional format;
// lists the cohesive log10(q/T) grid on standard output. Returns the exit status:
// 0 on success, 1 for a usage error, the magnitude of the failing status otherwise.
int runCommandLine(int argc, const char* const* argv);
