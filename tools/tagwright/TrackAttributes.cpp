/*
 * Converts the fields of a TrackInfo into typed byte values, and such a value back into readable
 * text. From sends texts through AddString, which clips and terminates them, and numbers through
 * AddInt32, which copies their raw bytes. Both append to the same list, so the values come out in
 * call order.
 */
#include "TrackAttributes.h"

#include <cstring>

#include "AttributeText.h"

namespace {

void AddString(std::vector<AttributeValue>& out, std::vector<std::string>& warnings,
	const char* name, type_code type, const std::string& text)
{
	bool cut = false;
	std::string value = AttributeText::Clip(text, AttributeText::kMaxBytes, &cut);
	// Covers an absent tag as well as a text of which clipping left nothing; the latter gives no
	// warning either.
	if (value.empty())
		return;
	if (cut) {
		// Both figures count text only, because the zero byte is appended afterwards.
		warnings.push_back(std::string(name) + " cut to " + std::to_string(value.size()) + " of "
			+ std::to_string(text.size()) + " bytes");
	}
	value.push_back('\0');
	out.push_back({name, type, value});
}

void AddInt32(std::vector<AttributeValue>& out, const char* name, int32 number)
{
	std::string bytes(sizeof(number), '\0');
	memcpy(bytes.data(), &number, sizeof(number));
	out.push_back({name, B_INT32_TYPE, bytes});
}

}  // namespace

std::vector<AttributeValue> TrackAttributes::From(const TrackInfo& info,
	std::vector<std::string>& warnings)
{
	std::vector<AttributeValue> out;
	if (!info.genres.empty())
		AddString(out, warnings, kGenre, B_STRING_TYPE, info.genres.front());
	AddString(out, warnings, "Audio:Artist", B_STRING_TYPE, info.artist);
	AddString(out, warnings, "Audio:Album", B_STRING_TYPE, info.album);
	AddString(out, warnings, "Audio:Title", B_STRING_TYPE, info.title);
	if (info.track > 0)
		AddInt32(out, "Audio:Track", info.track);
	if (info.year > 0)
		AddInt32(out, "Audio:Year", info.year);
	if (info.bitrate > 0)
		AddString(out, warnings, "Audio:Bitrate", B_STRING_TYPE,
			std::to_string(info.bitrate) + " kbit");
	// Zero counts as a known length and is written; only a negative one is dropped.
	if (info.lengthSeconds >= 0)
		AddInt32(out, "Audio:Length", info.lengthSeconds);
	AddString(out, warnings, "BEOS:TYPE", B_MIME_STRING_TYPE, info.mimeType);
	return out;
}

const std::vector<TrackAttributes::Index>& TrackAttributes::Indexes()
{
	static const std::vector<Index> kIndexes = {
		{kGenre, B_STRING_TYPE},
		{"Audio:Artist", B_STRING_TYPE},
		{"Audio:Album", B_STRING_TYPE},
		{"Audio:Title", B_STRING_TYPE},
		{"Audio:Year", B_INT32_TYPE},
		{"Audio:Track", B_INT32_TYPE},
		{"Audio:Length", B_INT32_TYPE},
	};
	return kIndexes;
}

std::string TrackAttributes::Describe(const AttributeValue& value)
{
	// The size test keeps memcpy from reading past the end of a shorter value.
	if (value.type == B_INT32_TYPE && value.bytes.size() == sizeof(int32)) {
		int32 number;
		memcpy(&number, value.bytes.data(), sizeof(number));
		return std::to_string(number);
	}
	// Without a zero byte find gives npos, and substr then takes the whole value.
	std::string text = value.bytes.substr(0, value.bytes.find('\0'));
	return "\"" + text + "\"";
}
