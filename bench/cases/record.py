"""What the record engine's tables cost the build."""

from pathlib import Path

from ..case import Row
from ..timing import Job

def tables_source(count, with_tables):
    """`count` records of ten members, as the data model declares them, with or without tables."""
    members = [("uint64_t", "size"), ("std::string", "name"), ("std::optional<std::string>", "note"),
               ("bool", "enabled"), ("std::vector<std::string>", "tags"), ("Uuid", "id"),
               ("std::optional<uint32_t>", "limit"), ("float", "ratio"), ("Time", "created"),
               ("std::map<std::string, std::string>", "labels")]
    lines = ['#include "corvel-base/time.hpp"', '#include "corvel-base/uuid.hpp"',
             '#include "corvel-record/table.hpp"', "namespace bench {", "using namespace corvel;"]
    for i in range(count):
        lines.append(f"struct Record{i} {{")
        lines += [f"  {kind} {name}{i};" for kind, name in members]
        lines.append("  CORVEL_DESCRIBED;" if with_tables else "")
        lines.append("};")
        if with_tables:
            fields = ", ".join(f"FIELD({name}{i})" for _, name in members)
            lines.append(f"CORVEL_RECORD(Record{i}, exact_f32, {fields});")
    lines.append("}  // namespace bench")
    return "\n".join(lines) + "\n"


def compile_tables(cli, api):
    root = Path(__file__).resolve().parents[2]
    compiler = ["clang++-19", "-std=c++2b", "-O0", "-DFMT_SHARED", f"-I{root}/libs", "-c", "-o",
                "/dev/null"]
    tables = cli.file("tables.cpp", tables_source(300, with_tables=True).encode())
    structs = cli.file("structs.cpp", tables_source(300, with_tables=False).encode())
    job, bare = Job(cli, [*compiler, tables]), Job(cli, [*compiler, structs])
    yield Row("compiling 300 tables of 10 members", job, "the structs alone", bare, runs=5)


CASES = [compile_tables]
