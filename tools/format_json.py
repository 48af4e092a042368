#!/usr/bin/env python3
"""Rewrites scene and template JSON files in the layout the repository keeps: a value that fits on one
line of at most 110 characters stays on one line, larger ones open up one entry per line."""
import json
import sys

WIDTH = 110


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def render(value, indent):
    pad = " " * indent
    one_line = compact(value)
    if len(pad) + len(one_line) <= WIDTH or not isinstance(value, (dict, list)) or not value:
        return one_line
    inner = " " * (indent + 2)
    if isinstance(value, dict):
        items = [f"{inner}{json.dumps(k, ensure_ascii=False)}: {render(v, indent + 2).lstrip()}" for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    items = [inner + render(v, indent + 2) for v in value]
    return "[\n" + ",\n".join(items) + "\n" + pad + "]"


for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    with open(path, "w", encoding="utf-8") as f:
        f.write(render(data, 0) + "\n")
