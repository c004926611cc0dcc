"""The table of Processing algorithms against terrastab-ops itself, without QGIS:
a subcommand or an option that is renamed, added or removed breaks these tests
before it breaks a QGIS model or script that names the algorithm's parameters."""

import functools
import os
import re
import subprocess
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))
from terrastab_processing import table  # noqa: E402

OPS = os.environ.get("TERRASTAB_OPS", "")


@functools.lru_cache(maxsize=None)
def ops_help(*subcommand):
    if not OPS:
        pytest.skip("TERRASTAB_OPS is not set (the tests run through ctest)")
    return subprocess.run([OPS, *subcommand, "--help"], capture_output=True, text=True, check=True).stdout


def subcommands():
    text = ops_help()
    listed = text.split("Subcommands:", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in listed.splitlines() if line.strip()]


def long_options(subcommand):
    text = ops_help(subcommand).split("Options:", 1)[1].split("\n\n", 1)[0]
    return set(re.findall(r"^\s+(?:-\w,)?(--[a-z0-9-]+)", text, flags=re.M)) - {"--help"}


def test_every_subcommand_has_an_algorithm_or_a_reason():
    named = {alg.subcommand for alg in table.ALGORITHMS} | set(table.NOT_ALGORITHMS)
    assert sorted(set(subcommands()) - named) == [], "subcommands of terrastab-ops with neither an algorithm nor " \
                                                     "a reason in NOT_ALGORITHMS"
    assert sorted(named - set(subcommands())) == [], "algorithms or reasons for subcommands terrastab-ops lacks"


def test_names_follow_qgis_conventions():
    names = [alg.name for alg in table.ALGORITHMS]
    assert len(names) == len(set(names))
    for alg in table.ALGORITHMS:
        assert re.fullmatch(r"[a-z0-9]+", alg.name), alg.name
        params = [p.name for p in alg.parameters]
        assert len(params) == len(set(params)), alg.name
        for name in params:
            assert re.fullmatch(r"[A-Z][A-Z0-9_]*", name), (alg.name, name)
        outputs = [p.name for p in alg.parameters if isinstance(p, table.Output)]
        if outputs:
            assert outputs[0] == "OUTPUT", f"{alg.name}: the main raster output is OUTPUT"


@pytest.mark.parametrize("alg", table.ALGORITHMS, ids=lambda a: a.name)
def test_parameters_are_the_options_of_the_subcommand(alg):
    options = long_options(alg.subcommand)
    python_only = {name for name, _ in alg.python_only}
    names = set()
    for p in alg.parameters:
        if isinstance(p, table.Value) or p.name in python_only:
            continue
        names.add(p.name)
        if p.name in alg.arguments:
            continue  # a grid argument of the subcommand
        option = alg.output_option if p.name == "OUTPUT" else table.option_of(p.name)
        assert option in options, f"{alg.name}: {p.name} stands for {option}, which terrastab-ops " \
                                  f"{alg.subcommand} does not have"
    covered = {alg.output_option if n == "OUTPUT" else table.option_of(n) for n in names}
    uncovered = options - covered - set(table.FILE_OPTIONS) - {o for o, _ in alg.left_out}
    assert sorted(uncovered) == [], f"{alg.name}: options of terrastab-ops {alg.subcommand} with no parameter " \
                                    "and no reason in left_out"


def test_choices_are_those_of_the_subcommand():
    for alg in table.ALGORITHMS:
        text = ops_help(alg.subcommand)
        for p in alg.parameters:
            if isinstance(p, table.Choice):
                option = table.option_of(p.name)
                # The default after "=", where the help shows it (else in the option's words).
                shown = re.search(re.escape(option) + r" ([a-z|-]+)(?:=([a-z-]+))?", text)
                assert shown, f"{alg.name}: {option} shows no choices"
                assert tuple(shown.group(1).split("|")) == p.options, (alg.name, p.name)
                assert shown.group(2) in (p.default, None), (alg.name, p.name)
                if shown.group(2) is None:
                    assert f"default {p.default}" in text, (alg.name, p.name)


def test_the_manual_lists_every_algorithm():
    manual = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "qgis.md")
    text = open(manual, encoding="utf-8").read()
    listed = set(re.findall(r"^\| `terrastab:([a-z0-9]+)` \| `([a-z0-9-]+)` \|", text, flags=re.M))
    assert listed == {(a.name, a.subcommand) for a in table.ALGORITHMS}
