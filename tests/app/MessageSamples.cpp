/*
 * Builds the fixed list of labelled messages that the message tests walk, and turns a message into
 * its flat bytes for comparison. MessageFlattenTest also picks samples by position, 2 for every
 * type and 3 for repeated values, so inserting one before those changes what it tests. FlatBytes
 * asks for the size first and then flattens into a buffer of exactly that length.
 */
#include "MessageSamples.h"

#include <EntryRef.h>
#include <Errors.h>

std::vector<MessageSample> MessageSamples()
{
	std::vector<MessageSample> samples;

	samples.push_back({"empty", BMessage()});
	samples.push_back({"code only", BMessage('strt')});

	BMessage all('play');
	all.AddString("playerAppSig", "application/x-vnd.marcone-soundplay");
	all.AddBool("live", true);
	all.AddInt8("i8", -8);
	all.AddInt16("i16", -1600);
	all.AddInt32("i32", INT32_MIN);
	all.AddInt64("i64", INT64_MAX);
	all.AddFloat("f", 3.5f);
	all.AddDouble("d", -1e300);
	all.AddRect("frame", BRect(10, 20, 310.5f, 420));
	all.AddPoint("where", BPoint(-1, 2.25f));
	entry_ref ref(2049, 123456789, "Song \"one\".mp3");
	ref.bekit_set_directory_path("/home/user/Music");
	all.AddRef("refs", &ref);
	// Starts with a zero byte, so a copy that stopped at a NUL would lose the whole value.
	const char raw[] = {0, 1, 2, 3, char(0xff)};
	all.AddData("blob", 'ICON', raw, sizeof raw);
	samples.push_back({"every type", all});

	BMessage repeated('list');
	for (const char* genre : {"Rock", "", "Blues", "", "Rock & Roll"})
		repeated.AddString("genre", genre);
	for (int32 i = 0; i < 50; i++)
		repeated.AddInt32("n", i * 7);
	entry_ref noName(1, 2, nullptr);
	repeated.AddRef("refs", &noName);
	repeated.AddRef("refs", &ref);
	repeated.AddBool("flags", false);
	repeated.AddBool("flags", true);
	samples.push_back({"repeated values and empty strings", repeated});

	BMessage big('BIG!');
	std::string data(1 << 20, '\0');
	// The shifted term keeps 256-byte blocks from repeating: byte 0 is 0, but byte 256 is 1 (256 *
	// 131 has a low byte of 0, plus 1).
	for (size_t i = 0; i < data.size(); i++)
		data[i] = char(i * 131 + (i >> 8));
	big.AddData("data", B_RAW_TYPE, data.data(), ssize_t(data.size()));
	big.AddData("empty", B_RAW_TYPE, "", 0);
	big.AddString("long", std::string(70000, 'x').c_str());
	samples.push_back({"big data", big});

	BMessage inner('innr');
	inner.AddString("s", "deep");
	BMessage middle('midl');
	middle.AddMessage("m", &inner);
	middle.AddMessage("m", &inner);
	BMessage outer(3);
	outer.AddMessage("nested", &middle);
	outer.AddInt32("after", 1);
	samples.push_back({"nested", outer});

	return samples;
}

std::string FlatBytes(const BMessage& message)
{
	ssize_t size = message.FlattenedSize();
	// Failure gives an empty string, which no sample yields when it flattens properly, not even
	// the one without fields.
	if (size < 0)
		return std::string();
	std::string bytes(size_t(size), '\0');
	if (message.Flatten(bytes.data(), size) != B_OK)
		return std::string();
	return bytes;
}
