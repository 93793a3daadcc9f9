// Writes a logic trace as a Value Change Dump that logic-analyser software opens and decodes.
#pragma once

#include "core/capture/vcd_stream.h"

#include <iosfwd>
#include <string>

// The whole trace as one file (see VcdStream for the format); time counts from the trace's start.
void writeVcd(std::ostream &out, const LogicTrace &trace, const LineMasks &masks = {});

// Writes to a temporary file next to `path` and renames it over `path`, so a failed write never
// leaves a half file. False (and `error` set) on failure.
bool saveVcd(const std::string &path, const LogicTrace &trace, const LineMasks &masks, std::string *error = nullptr);
