// The platform trace: with BEKIT_TRACE=FILE set, bekit appends one JSON object per line to
// FILE for each platform event (beep, alert, launch, window), flushed at once, so that
// end-to-end tests can follow what the platform did. Without the variable nothing is written.
#pragma once

#include <string>
#include <string_view>

namespace bekit {

// Appends one line holding `object` (a complete JSON object, without newline) to the trace.
// Safe from any thread; lines of concurrent writers never interleave.
void TraceEvent(std::string_view object);

// `bytes` as a JSON string literal, quotes included. Invalid UTF-8 bytes and control
// characters are escaped (\u00XX) so that every trace line is valid JSON.
std::string JsonString(std::string_view bytes);

// True when BEKIT_TRACE is set (so callers can skip building lines nobody reads).
bool TraceEnabled();

}  // namespace bekit
