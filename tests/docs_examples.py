#!/usr/bin/python3
"""Runs every shell and Python example of README.md and docs/*.md.

Each page runs in a scratch folder of its own, its blocks in the order they stand, so
a block may use what an earlier block of the page wrote. The folder holds `build`
(the build tree), `examples` and `qgis` (copies of the bundled examples and the QGIS
plugin), `scripts` and `bench`,
so the commands run as they are written from the repository's top. HOME is the
scratch folder, so `~/.local` installs land there.

A block is a fenced block whose language is sh, bash or python. An HTML comment
right before it (blank lines between are allowed) steers it:

    <!-- docs-test: skip REASON -->    the block is not run (it builds, installs
                                       system-wide, needs a cluster, or takes a
                                       benchmark's time); REASON is required
    <!-- docs-test: setup COMMAND -->  COMMAND runs first (shell, same folder)
    <!-- docs-test: allow-status N --> a command of the block may also end with
                                       status N (a documented status such as 10,
                                       sinks remain) and the block goes on

Blocks that call mpirun are skipped when the build has no terrastab-mpi, blocks
that run QGIS (qgis_process.bin, `from qgis`) when Debian's qgis and python3-qgis are
not installed.

Usage: docs_examples.py BUILD_DIR SOURCE_DIR [--mpi] [PAGE ...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\s*$")
DIRECTIVE = re.compile(r"^<!--\s*docs-test:\s*(skip|setup|allow-status)\s*(.*?)\s*-->\s*$")
RUN_LANGUAGES = {"sh": "shell", "bash": "shell", "python": "python"}
BLOCK_TIMEOUT = 600


def blocks_of(path):
    """(line, language, text, directives) of each fenced block of a page."""
    lines = open(path, encoding="utf-8").read().split("\n")
    pending = []
    found = []
    i = 0
    while i < len(lines):
        line = lines[i]
        d = DIRECTIVE.match(line)
        fence = FENCE.match(line)
        if d:
            pending.append((d.group(1), d.group(2)))
        elif fence:
            end = i + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            if end == len(lines):
                raise SystemExit(f"{path}:{i + 1}: a fenced block that never closes")
            found.append((i + 1, fence.group(1), "\n".join(lines[i + 1:end]) + "\n", pending))
            pending = []
            i = end
        elif line.strip() and pending:
            raise SystemExit(f"{path}:{i + 1}: a docs-test directive that no block follows")
        i += 1
    return found


def scratch_for(build, source, parent):
    root = tempfile.mkdtemp(prefix="page-", dir=parent)
    os.symlink(build, os.path.join(root, "build"))
    for name in ("scripts", "bench"):
        os.symlink(os.path.join(source, name), os.path.join(root, name))
    shutil.copytree(os.path.join(source, "examples"), os.path.join(root, "examples"))
    shutil.copytree(os.path.join(source, "qgis"), os.path.join(root, "qgis"),
                    ignore=shutil.ignore_patterns("__pycache__"))
    return root


def has_qgis():
    """Debian's QGIS with its Python bindings, as the QGIS examples need them."""
    return os.path.exists("/usr/bin/qgis_process.bin") and subprocess.run(
        ["/usr/bin/python3", "-c", "import qgis.core"], capture_output=True).returncode == 0


def run(kind, text, cwd, env, allowed=None):
    if kind == "python":
        argv = ["/usr/bin/python3", "-c", text]
    elif allowed is None:
        argv = ["/bin/bash", "-e", "-o", "pipefail", "-c", text]
    else:
        # As -e, except that a command ending with the allowed status goes on.
        trap = f"trap '__s=$?; [ \"$__s\" -eq {allowed} ] || exit \"$__s\"' ERR\n"
        argv = ["/bin/bash", "-o", "pipefail", "-c", trap + text + "exit 0\n"]
    return subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True, timeout=BLOCK_TIMEOUT)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    mpi = "--mpi" in sys.argv[1:]
    qgis = has_qgis()
    if len(args) < 2:
        raise SystemExit(__doc__)
    build, source = os.path.abspath(args[0]), os.path.abspath(args[1])
    pages = args[2:] or ["README.md"] + sorted(
        os.path.join("docs", p) for p in os.listdir(os.path.join(source, "docs")) if p.endswith(".md"))
    parent = tempfile.mkdtemp(prefix="docs-examples-", dir=os.environ.get("TMPDIR", build))
    ran = skipped = failed = 0
    try:
        for page in pages:
            path = os.path.join(source, page)
            root = None
            for line, language, text, directives in blocks_of(path):
                kind = RUN_LANGUAGES.get(language)
                where = f"{page}:{line}"
                skips = [why for what, why in directives if what == "skip"]
                if any(not why for why in skips):
                    raise SystemExit(f"{where}: a skip without a reason")
                if kind is None:
                    if directives:
                        raise SystemExit(f"{where}: docs-test directives on a block that is never run")
                    continue
                if skips:
                    print(f"skip {where}: {skips[0]}")
                    skipped += 1
                    continue
                if "mpirun" in text and not mpi:
                    print(f"skip {where}: this build has no terrastab-mpi")
                    skipped += 1
                    continue
                if ("qgis_process" in text or "from qgis" in text) and not qgis:
                    print(f"skip {where}: Debian's qgis and python3-qgis are not installed")
                    skipped += 1
                    continue
                if root is None:
                    root = scratch_for(build, source, parent)
                env = dict(os.environ, HOME=root, PYTHONPATH=os.path.join(build, "python"),
                           OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
                           OMPI_MCA_rmaps_base_oversubscribe="1")
                allowed = None
                ok = True
                for what, value in directives:
                    if what == "allow-status":
                        allowed = int(value)
                    elif what == "setup":
                        r = run("shell", value, root, env)
                        if r.returncode != 0:
                            print(f"FAIL {where}: setup `{value}` exited {r.returncode}\n{r.stdout}{r.stderr}")
                            ok = False
                if ok:
                    r = run(kind, text, root, env, allowed)
                    ok = r.returncode == 0
                    if not ok:
                        print(f"FAIL {where}: exited {r.returncode}\n{text}{r.stdout}{r.stderr}")
                if ok:
                    print(f"ok   {where}")
                    ran += 1
                else:
                    failed += 1
    finally:
        shutil.rmtree(parent, ignore_errors=True)
    print(f"{ran} examples ran, {skipped} skipped, {failed} failed")
    return 1 if failed or not ran else 0


if __name__ == "__main__":
    sys.exit(main())
