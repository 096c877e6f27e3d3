#pragma once
// A value on the command line that cannot be used (a number out of range, an unknown format, parameter
// or value): the command exits with the usage status and the usage hint, whatever the subcommand.

#include <stdexcept>

namespace brelvo {

class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace brelvo
