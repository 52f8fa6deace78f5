// What the attribute tools share: type names, value encoding and display, messages.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace attrtools {

// "string", "mime", "int32", "int64", "float", "double", "bool" (and for indexes also
// "uint32", "uint64"); false for any other name.
bool TypeFromName(const std::string& name, type_code* type);
// The tool name of a type, or its four characters in quotes, or hex.
std::string TypeName(type_code type);

// Encodes a value given on the command line as the attribute's bytes; strings and MIME
// types get their terminating NUL. False when the text is not a value of that type.
bool EncodeValue(type_code type, const std::string& text, std::string* bytes);
// A readable form: strings as text (without the terminating NUL), numbers as numbers,
// anything else as hex bytes.
std::string FormatValue(type_code type, const std::string& bytes);

// Prints "TOOL: MESSAGE" on standard error.
void Complain(const char* tool, const std::string& message);
// The status as text.
std::string Describe(status_t status);

// The volume holding `path` (nullptr: the boot volume); false with a message when none.
bool VolumeFor(const char* tool, const char* path, dev_t* device);

}  // namespace attrtools
