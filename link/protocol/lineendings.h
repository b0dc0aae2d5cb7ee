#pragma once

// The line endings that test mode appends to a text, in the order of the window's "Send
// string with" options.

#include <QString>
#include <array>

namespace zarnel {

struct LineEnding
{
    const char *name; // as a command-line word: none, cr, lf, lfcr, crlf
    const char *text;
};

inline constexpr std::array<LineEnding, 5> LineEndings = {{
    {"none", ""},
    {"cr", "\r"},
    {"lf", "\n"},
    {"lfcr", "\n\r"},
    {"crlf", "\r\n"},
}};

} // namespace zarnel
