// Standard output and standard error of tidewell-cli.
//
// The program's text is UTF-8 throughout. Pipes and files get exactly those
// bytes, on every system. A Windows console gets the same text as characters
// (written as UTF-16), whatever code page it uses, so Chinese shows in a
// console set to 936 or 437 alike; standard error there also learns
// terminal escape sequences where the console can (virtual-terminal
// processing), and its earlier mode is put back when the program ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace tidewell::cli {

// Prepares std::cout and std::cerr; called once, before anything is written.
void SetUpStandardStreams();

// How standard error can redraw a line in place.
enum class LineRedraw {
  kNotATerminal,    // a pipe, a file or nothing
  kCarriageReturn,  // a console without escape sequences: "\r", then cover the old line
  kEraseSequence,   // a terminal that understands "\r\033[K"
};
LineRedraw StandardErrorRedraw();

// The length of the longest start of `text` that does not end inside a UTF-8
// sequence: the rest (at most three bytes) waits for the bytes that complete
// it. Bytes that can never become a sequence are not held back.
std::size_t CompleteUtf8Length(std::string_view text);

}  // namespace tidewell::cli
