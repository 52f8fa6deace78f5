#include "FL_app.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

#include <Alert.h>
#include <Beep.h>
#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Path.h>
#include <Query.h>
#include <Roster.h>
#include <String.h>
#include <Volume.h>
#include <VolumeRoster.h>

#include "AC_window.h"
#include "ConsoleBatch.h"
#include "GenreTerm.h"
#include "Players.h"
#include "Protocol.h"
#include "SettingsFile.h"
#include "SortedGenres.h"

namespace {

const char kSignature[] = "application/x-Orvanta.Velorin";
const char kDesktop[] = "/boot/home/Desktop";
const char kQueryDirectory[] = "/boot/home/config/settings/";
const char kQueryLeaf[] = "Orvanta.Velorin.Query";
const char kQueryPath[] = "/boot/home/config/settings/Orvanta.Velorin.Query";
const char kQueryType[] = "application/x-vnd.Be-query";

// One volume of the volume sweep: the query is given the volume, the predicate and the
// order to fetch; a failing step is reported and stops nothing.
void SetUpQuery(BQuery& query, const BVolume& volume, const char* predicate)
{
	status_t status = query.SetVolume(&volume);
	if (status != B_OK)
		FL_app::error_check("SetVolume: ", status);
	status = query.SetPredicate(predicate);
	if (status != B_OK)
		FL_app::error_check("SetPredicate: ", status);
	status = query.Fetch();
	if (status != B_OK)
		FL_app::error_check("Fetch: ", status);
}

// The path as one readable line: control characters and the backslash escaped.
BString EscapedPath(const char* path)
{
	BString escaped;
	for (const unsigned char* c = reinterpret_cast<const unsigned char*>(path); *c != '\0'; c++) {
		if (*c == '\n')
			escaped << "\\n";
		else if (*c == '\r')
			escaped << "\\r";
		else if (*c == '\\')
			escaped << "\\\\";
		else if (*c < 0x20 || *c == 0x7f) {
			char hex[8];
			snprintf(hex, sizeof hex, "\\x%02x", unsigned(*c));
			escaped << hex;
		} else
			escaped << char(*c);
	}
	return escaped;
}

// Every reference the list holds, released; the list left empty.
void ReleaseRefs(std::deque<entry_ref>& list)
{
	std::deque<entry_ref>().swap(list);
}

// A collection of a large genre frees its refs by the hundred thousand, and the allocator
// keeps those pages for the process unless asked to hand them back.
void ReturnFreedHeap()
{
	malloc_trim(0);
}

}  // namespace

FL_app::FL_app() : BApplication(kSignature)
{}

FL_app::~FL_app()
{}

void FL_app::SetWindowLooper(BLooper* looper)
{
	fWindowMessenger = BMessenger(nullptr, looper);
}

void FL_app::PostToWindow(uint32 code)
{
	// Fails cleanly once the window is gone.
	fWindowMessenger.SendMessage(code);
}

void FL_app::QuitWindow()
{
	// Holding the lock keeps the window alive and idle while its Quit reads its controls;
	// a window that is already gone cannot be locked, and then nothing is called on it.
	if (!fWindowMessenger.LockTarget())
		return;
	BLooper* looper = nullptr;
	fWindowMessenger.Target(&looper);
	if (looper != nullptr)
		looper->Quit();
}

AC_window* FL_app::MakeWindow(const std::vector<BString>& genres)
{
	return new AC_window(genres);
}

void FL_app::ReadyToRun()
{
	BMessage settings;
	SettingsFile::Read(&settings);

	bool live = false;
	if (settings.FindBool("live", &live) == B_OK && live)
		InitQuery();
	else
		SimpleInitQuery();

	window = MakeWindow(genre_list);
	SetWindowLooper(window);
	window->Show();
}

void FL_app::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case Protocol::kPlaylist:
			PostToWindow(Protocol::kActionStarted);
			GetFiles(message);
			List(message);
			PostToWindow(Protocol::kActionEnded);
			ReturnFreedHeap();
			break;
		case Protocol::kPlay:
			PostToWindow(Protocol::kActionStarted);
			GetFiles(message);
			Play(message);
			PostToWindow(Protocol::kActionEnded);
			ReturnFreedHeap();
			break;
		case Protocol::kQuery:
			PostToWindow(Protocol::kActionStarted);
			Query(message);
			PostToWindow(Protocol::kActionEnded);
			break;
		case Protocol::kQuit:
			QuitWindow();
			Quit();
			break;
		default:
			// Neither handed on nor answered.
			break;
	}
}

void FL_app::error_check(const char* label, status_t status)
{
	// Written under one hold of the stream, so the window's console lines never land
	// inside the report.
	ConsoleBatch report;
	report.Report(label, status);
}

bool FL_app::DoesGenreExist(const char* genre)
{
	BString term = GenreTerm::For(genre);
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		SetUpQuery(query, volume, term.String());
		entry_ref ref;
		if (query.GetNextRef(&ref) == B_OK)
			return true;
	}
	return false;
}

void FL_app::SimpleInitQuery()
{
	for (int32 i = 0; i < kSortedGenreCount; i++) {
		if (DoesGenreExist(sorted_genres[i]))
			genre_list.push_back(BString(sorted_genres[i]));
	}
}

void FL_app::InitQuery()
{
	// Three lines per file: written in blocks, flushed ahead of every report.
	ConsoleBatch console;
	// One handle for the whole run: at most one file is open at a time.
	BFile file_node;
	// The entry the last value was found as or added as.
	size_t last = 0;
	BVolumeRoster roster;
	BVolume volume;
	while (roster.GetNextVolume(&volume) == B_OK) {
		if (!volume.KnowsQuery())
			continue;
		BQuery query;
		console.Flush();
		SetUpQuery(query, volume, GenreTerm::Any().String());
		entry_ref ref;
		while (query.GetNextRef(&ref) == B_OK) {
			console.Line("File: ", ref.name);
			status_t status = file_node.SetTo(&ref, B_READ_ONLY);
			if (status != B_OK) {
				console.Flush();
				error_check("file_node.SetTo() ", status);
				continue;
			}
			attr_info info;
			status = file_node.GetAttrInfo(GenreTerm::kAttribute, &info);
			if (status != B_OK) {
				console.Flush();
				error_check("GetAttrInfo() ", status);
				continue;
			}
			size_t size = info.size > 0 ? size_t(info.size) : 0;
			char* buffer = new char[size > 0 ? size : 1];
			ssize_t read =
				file_node.ReadAttr(GenreTerm::kAttribute, B_STRING_TYPE, 0, buffer, size);
			BString value;
			if (read > 0) {
				// Up to the first zero byte, never beyond what was read.
				size_t length = strnlen(buffer, size_t(read));
				value.SetTo(buffer, int32(length));
			}
			delete[] buffer;

			console.Line("Genre: ", value.String());
			if (value.IsEmpty()) {
				console.Flush();
				error_check("ReadAttr() ", status_t(read));
				continue;
			}

			// A query yields its hits by value, so a file mostly has the genre of the one
			// before it: that entry is looked at first, then the whole list.
			if (last < genre_list.size() && genre_list[last] == value)
				continue;
			bool known = false;
			for (size_t i = 0; i < genre_list.size(); i++) {
				if (genre_list[i] == value) {
					known = true;
					last = i;
					break;
				}
			}
			if (known)
				continue;
			last = genre_list.size();
			genre_list.push_back(value);
			console.Line("Genre added to genre-list: ", value.String());
		}
	}
}

void FL_app::GetFiles(BMessage* message)
{
	printf("GetFiles()");
	const char* genre = nullptr;
	status_t found;
	while ((found = message->FindString("genre", 0, &genre)) == B_OK) {
		printf("Found genre in MESSAGE: %s\n", genre);
		BString term = GenreTerm::For(genre);

		// A new roster per genre: every genre is searched on every volume from the first.
		BVolumeRoster roster;
		BVolume volume;
		while (roster.GetNextVolume(&volume) == B_OK) {
			if (!volume.KnowsQuery())
				continue;
			BQuery query;
			SetUpQuery(query, volume, term.String());
			entry_ref ref;
			status_t next;
			// A line and a report per file, written in blocks (ConsoleBatch.h).
			ConsoleBatch console;
			while ((next = query.GetNextRef(&ref)) == B_OK) {
				console.Append("Found ref: ");
				console.Append(ref.name);
				console.Append("\n");
				file_list.push_back(ref);
				console.Report("query.GetNextRef()\n", next);
			}
			console.Report("query.GetNextRef()\n", next);
		}
		// `genre` belongs to the message and is not used past this point.
		message->RemoveData("genre", 0);
	}
	error_check("message->FindString(genre)\n", found);
}

void FL_app::Play(BMessage* message)
{
	if (file_list.empty()) {
		beep();
		return;
	}

	BMessage launch(B_REFS_RECEIVED);
	// Front to back, each ref released as it is added.
	while (!file_list.empty()) {
		launch.AddRef("refs", &file_list.front());
		file_list.pop_front();
	}
	ReleaseRefs(file_list);

	const char* signature = nullptr;
	if (message->FindString("playerAppSig", 0, &signature) == B_OK) {
		status_t status = be_roster->Launch(signature, &launch);
		error_check("launch SoundPlay: ", status);
	} else {
		BAlert* alert =
			new BAlert(nullptr, "Velorin:\n\nInternal error.\nCould not launch MP3 player.\n",
				"Huh?", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
		alert->Go();
	}
}

void FL_app::List(BMessage* message)
{
	if (file_list.empty()) {
		beep();
		return;
	}

	BDirectory directory(kDesktop);

	const char* baseName = "error";
	const char* type = "";
	const char* signature = nullptr;
	if (message->FindString("playerAppSig", 0, &signature) == B_OK) {
		const Player* player = PlayerForSignature(signature);
		if (player != nullptr && player->playlistName != nullptr) {
			baseName = player->playlistName;
			type = player->playlistType;
		}
	}

	// The lowest free name, created exclusively: an entry that appears between the test
	// and the creation is never emptied; the count goes on to the next free name instead.
	BString name(baseName);
	int32 counter = 1;
	BFile file;
	status_t created;
	for (;;) {
		while (directory.Contains(name.String(), B_ANY_NODE)) {
			counter++;
			name.SetTo(baseName);
			name << " " << counter;
		}
		created = directory.CreateFile(name.String(), &file, true);
		if (created != B_FILE_EXISTS)
			break;
		counter++;
		name.SetTo(baseName);
		name << " " << counter;
	}
	if (created != B_OK) {
		beep();
		ReleaseRefs(file_list);
		return;
	}

	// One entry and one path for every line: set again each time, they keep their room.
	BEntry entry;
	BPath path;
	for (; !file_list.empty(); file_list.pop_front()) {
		const entry_ref* ref = &file_list.front();
		if (entry.SetTo(ref, false) == B_OK && entry.Exists()) {
			path.SetTo(&entry);
			const char* text = path.Path();
			if (text == nullptr) {
				// Not resolvable after all: skipped like any other.
			} else if (strchr(text, '\n') != nullptr) {
				// Such a path would stand on two lines and name other files.
				printf("Skipped (line feed in path): %s\n", EscapedPath(text).String());
			} else if (strchr(text, '\r') != nullptr) {
				// So would it for a reader that takes CR LF (or a lone CR) as a line's end.
				printf("Skipped (carriage return in path): %s\n", EscapedPath(text).String());
			} else {
				ssize_t length = ssize_t(strlen(text));
				file.Seek(0, SEEK_END);
				ssize_t written = file.Write(text, size_t(length));
				if (written != length)
					error_check("file.Write(path) ", status_t(written));
				written = file.Write("\n", 1);
				if (written != 1)
					error_check("file.Write('\\n') ", status_t(written));
			}
		}
	}
	ReleaseRefs(file_list);

	file.WriteAttr("BEOS:TYPE", B_MIME_TYPE, 0, type, strlen(type) + 1);
}

void FL_app::Query(BMessage* message)
{
	printf("Query()\n");
	const char* genre = nullptr;
	if (message->FindString("genre", 0, &genre) != B_OK) {
		beep();
		return;
	}

	long count = 0;
	while (message->FindString("genre", int32(count), &genre) == B_OK)
		count++;
	printf("temp: %ld\n", count);

	if (count > 9) {
		BAlert* alert = new BAlert(nullptr,
			"Velorin:\nDue to a suspected bug in the BeOS query subsystem, you'll probably "
			"crash if running a query on more than 9 genres. Please, do not proceed.\n",
			"I'm a dare-devil!", "Cancel", nullptr, B_WIDTH_FROM_LABEL, B_STOP_ALERT);
		// Escape is "Cancel"; so is a quit request that comes while the alert is open.
		alert->SetShortcut(1, B_ESCAPE);
		if (alert->Go() == 1)
			return;
	}

	BString predicate;
	bool first = true;
	status_t found;
	while ((found = message->FindString("genre", 0, &genre)) == B_OK) {
		printf("Found genre in MESSAGE: %s\n", genre);
		if (first)
			first = false;
		else
			predicate << "||";
		GenreTerm::AppendTo(predicate, genre);
		message->RemoveData("genre", 0);
	}
	error_check("message->FindString(genre)\n", found);
	printf("Query(): %s\n", predicate.String());

	BDirectory directory(kQueryDirectory);
	BFile file;
	// The saved query file is the program's own regular file. A link at its name (symbolic,
	// or a second name of another file) is not: the entry is replaced by a new empty file,
	// created exclusively, and nothing is written through it. Anything else there (a
	// directory, a FIFO, a socket, a device) is left alone and not even opened: a beep.
	BEntry existing(kQueryPath, false);
	struct stat st;
	bool present = existing.GetStat(&st) == B_OK;
	bool replace = present && (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1));
	if (present && !replace && !S_ISREG(st.st_mode)) {
		beep();
		return;
	}
	if (replace)
		existing.Remove();
	if (directory.CreateFile(kQueryLeaf, &file, replace) != B_OK) {
		beep();
		return;
	}
	file.WriteAttr("BEOS:TYPE", B_MIME_TYPE, 0, kQueryType, strlen(kQueryType) + 1);
	size_t length = size_t(predicate.Length()) + 1;
	if (file.WriteAttr("_trk/qrystr", B_STRING_TYPE, 0, predicate.String(), length)
		!= ssize_t(length)) {
		// A predicate the file system cannot hold (ext4 keeps a file's attributes in one
		// block) leaves the earlier one in place; opening the file would show that earlier
		// query's files as if they were these genres'. Treated like a file that cannot be
		// created: the earlier query stays whole and nothing is opened.
		beep();
		return;
	}
	file.RemoveAttr("_trk/viewstate_le");

	BEntry entry(kQueryPath, false);
	entry_ref ref;
	entry.GetRef(&ref);
	be_roster->Launch(&ref);
}
