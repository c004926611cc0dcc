#!/usr/bin/python3
"""docs/parity.md against the programs it describes.

    parity_table.py BUILD_DIR SOURCE_DIR [MPIEXEC]

Every option that `terrastab-ops SUBCOMMAND --help` lists must have a row of the
table (a new option without one fails here). Every cell is "yes" or "refused:
REASON". The terrastab-mpi column is checked against terrastab-mpi itself: a "yes"
option is one its `SUBCOMMAND --help` lists, and a refused one is run (on one rank,
with the subcommand's usual arguments and the option as the row writes it) and must
end with status 2 and say the reason. The QGIS column is what the Processing
provider's table of algorithms (qgis/terrastab_processing/table.py) says: "yes" where
an algorithm has a parameter for the option, else its reason for leaving it out.
The Python and C++ columns are the manual's word for those interfaces and are
checked for their form only.
"""

import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

COLUMNS = ("operation", "option", "terrastab-ops", "Python", "terrastab-mpi", "C++ interface", "QGIS")
# An operation as a whole (the subcommand itself) is the row whose option is this.
WHOLE = "(the subcommand)"


def parse_table(text):
    """The rows of the table under the header of COLUMNS, as dicts of plain text."""
    rows, inside = [], False
    for line in text.splitlines():
        if not line.startswith("|"):
            inside = False if rows else inside
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if tuple(cells) == COLUMNS:
            inside = True
            continue
        if not inside or set(cells[0]) <= set("-: "):
            continue
        if len(cells) != len(COLUMNS):
            raise SystemExit(f"parity.md: a row of {len(cells)} cells: {line}")
        rows.append({k: v.replace("`", "") for k, v in zip(COLUMNS, cells)})
    return rows


def help_options(argv):
    """The long options (or the short one of an option without a long form) that a
    CLI11 help text lists, without --help."""
    done = subprocess.run(argv, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(argv)}: status {done.returncode}\n{done.stderr}")
    found, inside = [], False
    for line in done.stdout.splitlines():
        if line.strip().upper().startswith(("OPTIONS", "POSITIONALS")):
            inside = True
            continue
        if not line.strip() or not line.startswith(" "):
            inside = False
            continue
        m = re.match(r"^\s+(-\w)?(?:,\s*)?(--[\w-]+)?", line)
        if not inside or not m or not (m.group(1) or m.group(2)):
            continue
        name = m.group(2) or m.group(1)
        if name not in ("--help", "-h") and name not in found:
            found.append(name)
    return found


def subcommands(argv):
    done = subprocess.run(argv + ["--help"], capture_output=True, text=True, timeout=120)
    names, inside = [], False
    for line in done.stdout.splitlines():
        if line.strip().upper().startswith("SUBCOMMANDS"):
            inside = True
            continue
        if not line.strip():
            inside = False
        m = re.match(r"^\s+([a-z][\w-]*)\s", line)
        if inside and m:
            names.append(m.group(1))
    return names


def qgis_cell(table, sub, option):
    """The QGIS cell the provider's table gives for an option of a subcommand."""
    if sub in table.NOT_ALGORITHMS:
        return "refused: " + table.NOT_ALGORITHMS[sub]
    alg = next((a for a in table.ALGORITHMS if a.subcommand == sub), None)
    if alg is None:
        return "refused: no algorithm and no reason in the provider's table"
    if option == WHOLE:
        return "yes"
    name = option.split()[0]
    left_out = dict(alg.left_out)
    if name in left_out:
        return "refused: " + left_out[name]
    covered = {alg.output_option if p.name == "OUTPUT" else table.option_of(p.name)
               for p in alg.parameters if not isinstance(p, table.Value) and p.name not in alg.arguments}
    if name in covered or table.FILE_OPTIONS.get(name) == "":
        return "yes"
    if name in table.FILE_OPTIONS:
        return "refused: " + table.FILE_OPTIONS[name]
    return "refused: no parameter and no reason in the provider's table"


def main():
    build, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    mpiexec = sys.argv[3] if len(sys.argv) > 3 else ""
    ops = os.path.join(build, "terrastab-ops")
    mpi = os.path.join(build, "terrastab-mpi")
    rows = parse_table(open(os.path.join(source, "docs", "parity.md"), encoding="utf-8").read())
    failures = []

    for r in rows:
        for column in COLUMNS[2:]:
            cell = r[column]
            if cell != "yes" and not (cell.startswith("refused: ") and len(cell) > len("refused: ")):
                failures.append(f"{r['operation']} {r['option']}, {column}: '{cell}' is neither yes nor refused: REASON")

    # The QGIS column against the provider's table.
    sys.path.insert(0, os.path.join(source, "qgis"))
    from terrastab_processing import table  # noqa: E402 (the table imports no QGIS module)
    for r in rows:
        want = qgis_cell(table, r["operation"], r["option"])
        if r["QGIS"] != want:
            failures.append(f"{r['operation']} {r['option']}, QGIS: '{r['QGIS']}', but the provider's table says '{want}'")

    # Every subcommand and option of terrastab-ops has its rows.
    described = {(r["operation"], r["option"].split()[0] if r["option"] != WHOLE else WHOLE) for r in rows}
    for sub in subcommands([ops]):
        if (sub, WHOLE) not in described:
            failures.append(f"terrastab-ops {sub}: no row '{WHOLE}'")
        for option in help_options([ops, sub, "--help"]):
            if (sub, option) not in described:
                failures.append(f"terrastab-ops {sub} {option}: no row in docs/parity.md")

    # The terrastab-mpi column against terrastab-mpi.
    if mpiexec:
        launch = [mpiexec, "--oversubscribe", "-n", "1"]
        if os.geteuid() == 0:
            launch.append("--allow-run-as-root")
        dem = os.path.join(source, "examples", "dem.asc")
        # The usual arguments of each subcommand, so that a refused option is what
        # the run stops at.
        soil = ["--density", "1700", "--friction-angle", "35"]
        cohesive = soil + ["--soil-depth", "1", "--cohesion", "2000"]
        usual = {
            "qovert": [dem, dem] + soil, "qovert-cohesive": [dem, dem] + cohesive,
            "pipeline": [dem, "--fill", "priority-flood"] + soil,
            "pipeline-cohesive": [dem, "--fill", "priority-flood"] + cohesive,
            "remove-sinks": [dem, "--fill", "priority-flood"], "flow-distance": [dem, "--fill", "priority-flood"],
            "probability": [dem, "--fill", "priority-flood", "--transmissivity", "5", "--recharge", "10"] + soil,
        }
        # Each run is mostly the launcher's start-up: four at a time.
        with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(max_workers=4) as pool:
            subs = sorted({r["operation"] for r in rows})
            helps = dict(zip(subs, pool.map(lambda sub: help_options(launch + [mpi, sub, "--help"]), subs)))
            refused = []
            for k, r in enumerate(rows):
                sub, option, cell = r["operation"], r["option"], r["terrastab-mpi"]
                shown = f"terrastab-mpi {sub} {option}"
                if cell == "yes":
                    if option != WHOLE and option.split()[0] not in helps[sub]:
                        failures.append(f"{shown}: marked yes, but its --help does not list {option.split()[0]}")
                    continue
                words = [] if option == WHOLE else option.split()
                base = list(usual.get(sub, [dem]))
                if words and words[0] in base:  # the row's own value in place of the usual one
                    at = base.index(words[0])
                    del base[at:at + 2]
                refused.append((shown, cell, launch + [mpi, sub] + base + words + ["-o", os.path.join(scratch, f"o{k}.tif")]))
            runs = pool.map(lambda job: subprocess.run(job[2], capture_output=True, text=True, timeout=300, cwd=scratch),
                            refused)
            for (shown, cell, _), done in zip(refused, runs):
                reason = " ".join(cell[len("refused: "):].split())
                said = " ".join(done.stderr.split())
                if done.returncode != 2 or reason not in said:
                    failures.append(f"{shown}: marked '{cell}', but status {done.returncode}: {done.stderr.strip()}")

    for f in failures:
        print(f)
    print(f"docs/parity.md: {len(rows)} rows, {len(failures)} that the programs contradict")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
