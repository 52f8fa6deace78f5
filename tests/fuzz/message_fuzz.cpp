// Any byte string given to BMessage::Unflatten gives an error and an empty message, or a
// whole message that flattens back to the same bytes (pointers aside) and reads back equal; the stream
// form agrees with the buffer form.
#include <DataIO.h>
#include <EntryRef.h>
#include <Errors.h>
#include <Message.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

// Reads every value back through its typed Find, as a receiver would.
void Touch(const BMessage& message)
{
	const char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		for (int32 v = 0; v < count; v++) {
			const void* data = nullptr;
			ssize_t size = 0;
			Check(message.FindData(name, type, v, &data, &size) == B_OK);
			if (type == B_STRING_TYPE) {
				const char* s = nullptr;
				Check(message.FindString(name, v, &s) == B_OK);
				Check(std::strlen(s) < size_t(size));
			} else if (type == B_REF_TYPE) {
				entry_ref ref;
				Check(message.FindRef(name, v, &ref) == B_OK);
			} else if (type == B_MESSAGE_TYPE) {
				BMessage nested;
				Check(message.FindMessage(name, v, &nested) == B_OK);
			}
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const char* bytes = reinterpret_cast<const char*>(data);
	BMessage message('drty');
	message.AddInt32("x", 1);
	status_t status = message.Unflatten(bytes, size);

	BMemoryIO stream(data, size);
	BMessage fromStream('drty');
	status_t streamStatus = fromStream.Unflatten(&stream);
	Check((status == B_OK) == (streamStatus == B_OK));

	if (status != B_OK) {
		Check(message.what == 0 && message.IsEmpty());
		Check(fromStream.what == 0 && fromStream.IsEmpty());
		return 0;
	}
	Check(fromStream.bekit_Equals(message));
	Touch(message);

	ssize_t flatSize = message.FlattenedSize();
	Check(flatSize > 0 && size_t(flatSize) <= size);
	std::string again(size_t(flatSize), '\0');
	Check(message.Flatten(again.data(), flatSize) == B_OK);
	// Pointer values are read as null, so only messages without pointers give the
	// input's bytes back exactly.
	if (message.CountNames(B_POINTER_TYPE) == 0)
		Check(std::memcmp(again.data(), bytes, again.size()) == 0);

	BMessage roundTrip;
	Check(roundTrip.Unflatten(again.data(), again.size()) == B_OK);
	Check(roundTrip.bekit_Equals(message));
	BMessage copy(roundTrip);
	Check(copy.bekit_Equals(message));
	return 0;
}
