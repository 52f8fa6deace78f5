/*
 * Dumps a message to standard output as indented text, value by value. PrintToStream locks the
 * stream and starts Print at depth 0; Print walks the fields in stored order and calls itself one
 * level deeper for a message held as a value. Numbers, booleans and pointers are formatted through
 * the shared type table, while other types are decoded here from their flattened bytes.
 */
#include "Message.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include <EntryRef.h>

#include "MessageFormat.h"
#include "TypeTable.h"

using bekit::message_format::DecodeRef;

namespace {

// Type code as abcd (no quotes) when printable, else hex.
std::string TypeText(type_code type)
{
	// A leading quote tells the two forms apart: 'LONG' in quotes becomes LONG, and hex text
	// passes unchanged.
	std::string text = bekit::CodeText(type);
	if (text[0] == '\'')
		return text.substr(1, 4);
	return text;
}

std::string QuotedText(const char* data, size_t size)
{
	std::string out = "\"";
	for (size_t i = 0; i < size; i++) {
		// Taken as unsigned, bytes from 0x80 up fail the control test below and are copied as they
		// are, which keeps UTF-8 text readable.
		unsigned char c = uint8(data[i]);
		switch (c) {
			case '"': out += "\\\""; break;
			case '\\': out += "\\\\"; break;
			case '\n': out += "\\n"; break;
			case '\t': out += "\\t"; break;
			case '\r': out += "\\r"; break;
			default:
				if (c < 0x20 || c == 0x7f) {
					char hex[8];
					std::snprintf(hex, sizeof hex, "\\x%02x", c);
					out += hex;
				} else {
					out += char(c);
				}
		}
	}
	return out + "\"";
}

}  // namespace

void BMessage::PrintToStream() const
{
	// One dump is many writes; holding the stream keeps another thread's console lines
	// from landing in the middle of it.
	flockfile(stdout);
	Print(0);
	std::fflush(stdout);
	funlockfile(stdout);
}

void BMessage::Print(int depth) const
{
	const std::string indent(size_t(depth) * 8, ' ');
	// Field lines start at `inner`. A nested message closes at its own `indent`, the same column
	// as the line that opened it: 8 spaces for one inside the outermost message.
	const std::string inner(size_t(depth + 1) * 8, ' ');
	std::printf("BMessage(%s) {\n", bekit::CodeText(what).c_str());
	for (const Field& field : fFields) {
		for (size_t i = 0; i < field.Count(); i++) {
			const char* data = field.data.data() + field.offsets[i];
			size_t size = field.SizeOf(i);
			std::printf("%s%s (%s)[%zu] = ", inner.c_str(), field.name.c_str(),
				TypeText(field.type).c_str(), i);
			std::string text;
			const bekit::TypeInfo* type = bekit::FindType(field.type);
			bool scalar = type != nullptr
				&& (type->kind == bekit::TypeKind::kNumber || type->kind == bekit::TypeKind::kBool
					|| type->kind == bekit::TypeKind::kPointer);
			if (scalar
				&& bekit::FormatValue(field.type, std::string_view(data, size),
					bekit::Digits::kFull, &text)) {
				std::printf("%s\n", text.c_str());
				continue;
			}
			switch (field.type) {
				// The last byte, the string's terminator, is left out, so a stored string needs at
				// least one byte.
				case B_STRING_TYPE: std::printf("%s\n", QuotedText(data, size - 1).c_str()); break;
				case B_RECT_TYPE: {
					float v[4];
					std::memcpy(v, data, sizeof v);
					std::printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", double(v[0]),
						double(v[1]), double(v[2]), double(v[3]));
					break;
				}
				case B_POINT_TYPE: {
					float v[2];
					std::memcpy(v, data, sizeof v);
					std::printf("BPoint(x:%.1f, y:%.1f)\n", double(v[0]), double(v[1]));
					break;
				}
				case B_REF_TYPE: {
					entry_ref ref;
					DecodeRef(data, size, &ref);
					std::printf("entry_ref(device:%lld, directory:%lld, name:%s, path:%s)\n",
						(long long)ref.device, (long long)ref.directory,
						ref.name ? QuotedText(ref.name, std::strlen(ref.name)).c_str() : "null",
						QuotedText(ref.bekit_directory_path(),
							std::strlen(ref.bekit_directory_path()))
							.c_str());
					break;
				}
				case B_MESSAGE_TYPE: {
					BMessage nested;
					nested.Unflatten(data, size);
					nested.Print(depth + 1);
					break;
				}
				default: {
					std::printf("(%zu bytes)", size);
					// A 40-byte value shows its size, the first 32 bytes and then an ellipsis.
					for (size_t b = 0; b < size && b < 32; b++)
						std::printf(" %02x", unsigned(uint8(data[b])));
					std::printf("%s\n", size > 32 ? " ..." : "");
					break;
				}
			}
		}
	}
	std::printf("%s}\n", indent.c_str());
}
