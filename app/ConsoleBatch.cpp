#include "ConsoleBatch.h"

#include <cstdio>
#include <cstring>

#include <Errors.h>
#include <OS.h>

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

ConsoleBatch::ConsoleBatch()
{
	fText.reserve(kBlock + 4096);
}

ConsoleBatch::~ConsoleBatch()
{
	Flush();
}

void ConsoleBatch::Line(const char* prefix, const char* text)
{
	fText.append(prefix);
	fText.append(text, strlen(text));
	fText.push_back('\n');
	FlushWhenDue();
}

void ConsoleBatch::Append(const char* text)
{
	// Part of a line: only a full block goes out here, the clock is read at the line's end.
	fText.append(text != nullptr ? text : "(null)");
	if (fText.size() >= kBlock)
		Flush();
}

void ConsoleBatch::Report(const char* label, status_t status)
{
	// The label is text, never a format.
	fText.append(label);
	for (const StatusName& name : kStatusNames) {
		if (name.status == status) {
			fText.append(name.text);
			break;
		}
	}
	fText.push_back('(');
	fText.append(strerror(status));
	fText.append(".)\n");
	FlushWhenDue();
}

void ConsoleBatch::FlushWhenDue()
{
	// The first line goes out at once, as does the first after a quiet spell.
	if (fText.size() >= kBlock || system_time() - fWritten >= kMaxDelay)
		Flush();
}

void ConsoleBatch::Flush()
{
	if (fText.empty())
		return;
	// One hold of the stream: lines of other threads never land inside the block.
	flockfile(stdout);
	fwrite_unlocked(fText.data(), 1, fText.size(), stdout);
	fflush_unlocked(stdout);
	funlockfile(stdout);
	fText.clear();
	fWritten = system_time();
}
