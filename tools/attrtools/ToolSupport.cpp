/*
 * Keeps a type's short name, its value encoding and its display in step for the attribute tools,
 * and gives them one way to report errors and choose a volume. Names and encodings come from the
 * kit's type table; an entry with no tool name cannot be typed in as a value and is shown as raw
 * bytes. The functions hold no state, so they may be called in any order.
 */
#include "ToolSupport.h"

#include "OutputText.h"

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include <Errors.h>
#include <Volume.h>
#include <VolumeRoster.h>
#include <fs_info.h>

#include "PathMapping.h"
#include "TypeTable.h"

namespace attrtools {

bool TypeFromName(const std::string& name, type_code* type)
{
	// On an unknown name *type is left as it was, so a caller's preset default survives.
	const bekit::TypeInfo* info = bekit::FindTypeNamed(name);
	if (info == nullptr)
		return false;
	*type = info->code;
	return true;
}

std::string TypeName(type_code type)
{
	const bekit::TypeInfo* info = bekit::FindType(type);
	return info != nullptr && info->toolName != nullptr ? info->toolName : bekit::CodeText(type);
}

bool EncodeValue(type_code type, const std::string& text, std::string* bytes)
{
	// Only the types the tools name can be given on a command line.
	const bekit::TypeInfo* info = bekit::FindType(type);
	return info != nullptr && info->toolName != nullptr && bekit::ParseValue(type, text, bytes);
}

std::string FormatValue(type_code type, const std::string& bytes)
{
	const bekit::TypeInfo* info = bekit::FindType(type);
	std::string text;
	if (info != nullptr && info->toolName != nullptr
		&& bekit::FormatValue(type, bytes, bekit::Digits::kShort, &text))
		return text;
	// Reached for types without a tool name and for values the kit cannot format: bytes 0x01 0xff
	// give "01 ff", and an empty value gives an empty string.
	std::string hex;
	char byte[4];
	for (unsigned char c : bytes) {
		snprintf(byte, sizeof byte, "%s%02x", hex.empty() ? "" : " ", c);
		hex += byte;
	}
	return hex;
}

void Complain(const char* tool, const std::string& message)
{
	// Names and values in the message are the only text in it that may hold control bytes.
	std::string line = std::string(tool) + ": " + OutputText::Escape(message) + "\n";
	fwrite(line.data(), 1, line.size(), stderr);
}

std::string Describe(status_t status)
{
	return bekit_status_description(status);
}

bool VolumeFor(const char* tool, const char* path, dev_t* device)
{
	if (path) {
		dev_t found = dev_for_path(path);
		if (status_t(found) < 0 && found > dev_t(INT32_MAX)) {
			struct stat st;
			// lstat does not follow a final link, so a dangling link still counts as present and
			// the blame goes to the volume table, not to the path.
			if (lstat(path, &st) == 0)
				Complain(tool,
					std::string(path)
						+ ": on no volume: it lies below no root of the "
						  "volume table ("
						+ bekit::SettingsDirectory() + "/bekit/volumes names them)");
			else
				Complain(tool, std::string(path) + ": on no volume: " + Describe(status_t(found)));
			return false;
		}
		*device = found;
		return true;
	}
	BVolumeRoster roster;
	BVolume volume;
	if (roster.GetBootVolume(&volume) != B_OK) {
		Complain(tool, "there is no volume");
		return false;
	}
	*device = volume.Device();
	return true;
}

}  // namespace attrtools
