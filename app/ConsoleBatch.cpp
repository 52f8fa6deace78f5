#include "ConsoleBatch.h"

#include <cstdio>
#include <cstring>

#include <Errors.h>

namespace {

struct StatusName {
	status_t status;
	const char* text;
};

// Tested in this order; the values are distinct.
const StatusName kStatusNames[] = {
	{B_OK, "B_OK \n"},
	{B_ERROR, "B_ERROR \n"},
	{B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND \n"},
	{B_FILE_ERROR, "B_FILE_ERROR \n"},
	{B_NOT_ALLOWED, "B_NOT_ALLOWED \n"},
	{B_DEVICE_FULL, "B_DEVICE_FULL \n"},
	{B_NO_MEMORY, "B_NO_MEMORY \n"},
	{B_BAD_VALUE, "B_BAD_VALUE \n"},
	{B_BUSY, "B_BUSY \n"},
	{B_NO_INIT, "B_NO_INIT \n"},
	{B_PERMISSION_DENIED, "B_PERMISSION_DENIED \n"},
	{B_FILE_EXISTS, "B_FILE_EXISTS \n"},
	{B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND \n"},
	{B_BAD_TYPE, "B_BAD_TYPE \n"},
};

}  // namespace

void ConsoleBatch::Append(const char* text)
{
	fPending.append(text ? text : "(null)");
	FlushWhenFull();
}

void ConsoleBatch::Report(const char* label, status_t status)
{
	// The label is text, never a format.
	fPending.append(label);
	for (const StatusName& name : kStatusNames) {
		if (name.status == status) {
			fPending.append(name.text);
			break;
		}
	}
	fPending.push_back('(');
	fPending.append(strerror(status));
	fPending.append(".)\n");
	FlushWhenFull();
}

void ConsoleBatch::Flush()
{
	if (fPending.empty())
		return;
	flockfile(stdout);
	fwrite_unlocked(fPending.data(), 1, fPending.size(), stdout);
	funlockfile(stdout);
	fPending.clear();
}
