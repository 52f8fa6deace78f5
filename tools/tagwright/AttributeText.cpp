#include "AttributeText.h"

std::string AttributeText::Clip(const std::string& text, size_t maxBytes, bool* wasCut)
{
	std::string value = text.substr(0, text.find('\0'));
	bool cut = value.size() > maxBytes;
	if (cut) {
		size_t end = maxBytes;
		// Back up to the first byte of the character that would be split.
		while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
			end--;
		value.resize(end);
	}
	if (wasCut)
		*wasCut = cut;
	return value;
}
