# SPDX-License-Identifier: Apache-2.0
"""The stubs' signatures of the compiled functions against those the module was built with.

stubtest checks the rest of the stubs, but cannot read the signatures of pybind11's functions: pybind11
writes each one as the first line of the docstring instead, which is read here.
"""

from __future__ import annotations

import ast
import pathlib
from collections.abc import Iterator

import pytest
import whorlix

STUBS = ast.parse(pathlib.Path(whorlix.__file__).with_name("__init__.pyi").read_text())


def stub_functions() -> Iterator[tuple[str, ast.FunctionDef]]:
    for node in STUBS.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, node
        elif isinstance(node, ast.ClassDef) and node.name in ("Module", "Simulator"):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and not item.decorator_list:
                    yield f"{node.name}.{item.name}", item


def runtime_function(name: str) -> ast.FunctionDef:
    target: object = whorlix
    for part in name.split("."):
        target = getattr(target, part)
    first_line = (target.__doc__ or "").splitlines()[0]
    parsed = ast.parse(f"def {first_line}: pass").body[0]
    assert isinstance(parsed, ast.FunctionDef)
    return parsed


def shape(function: ast.FunctionDef) -> tuple[object, ...]:
    """Names, kinds and default values of the arguments, without their annotations."""
    args = function.args

    def default(node: ast.expr | None) -> object:
        return None if node is None else ast.dump(node)

    return (
        [arg.arg for arg in args.posonlyargs + args.args],
        [default(node) for node in args.defaults],
        [arg.arg for arg in args.kwonlyargs],
        [default(node) for node in args.kw_defaults],
        args.vararg is not None,
        args.kwarg is not None,
    )


STUB_FUNCTIONS = dict(stub_functions())


@pytest.mark.parametrize("name", sorted(STUB_FUNCTIONS))
def test_stub_signature_matches_the_module(name: str) -> None:
    assert shape(STUB_FUNCTIONS[name]) == shape(runtime_function(name))
