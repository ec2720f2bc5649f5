// bootsim's three output formats (interfaces: "Output formats"):
// - text, the default: each boot told as a story for a firmware engineer;
// - lines: the stable line format for scripts;
// - json: one document with everything lines has, plus calls and changes.
// All of them write through cli::Output.
#pragma once

#include <memory>

#include "tools/bootsim_run.h"

namespace bootsim {

std::unique_ptr<Report> MakeReport(Format format);

}  // namespace bootsim
