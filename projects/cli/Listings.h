#pragma once
// The command's read-only listings: the parameter table, the plug-in's identity and a state file.

#include <ostream>

namespace brelvo {

class BrelvoZilk;
struct StateFile;

void PrintParams(std::ostream& out, const BrelvoZilk& plugin);
void PrintInfo(std::ostream& out, const BrelvoZilk& plugin);
// The values a state file holds, one row per parameter.
void PrintState(std::ostream& out, const BrelvoZilk& plugin, const StateFile& file);

} // namespace brelvo
