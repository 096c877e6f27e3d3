#pragma once
// The command's read-only listings: the parameter table and the plug-in's identity.

#include <ostream>

namespace brelvo {

class BrelvoZilk;

void PrintParams(std::ostream& out, const BrelvoZilk& plugin);
void PrintInfo(std::ostream& out, const BrelvoZilk& plugin);

}  // namespace brelvo
