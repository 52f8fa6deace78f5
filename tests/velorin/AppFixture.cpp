/*
 * Prepares and clears the state that program tests share through one FL_app. SetUp points
 * BEKIT_TRACE at a file in the temporary home and installs empty lists; the test fills them
 * through App(), and Genres(), FileNames() and Trace() copy the results out as strings. The list
 * readers dereference those lists, so they work only between SetUp and TearDown.
 */
#include "AppFixture.h"

#include <cstdlib>
#include <sstream>

#include <EntryRef.h>
#include <List.h>
#include <String.h>

// fLibrary keeps a reference to fHome, so fHome must stay declared before it.
AppFixture::AppFixture()
	:
	fLibrary(fHome)
{
}

AppFixture::AppFixture(const std::string& homeBase)
	:
	fHome(homeBase),
	fLibrary(fHome)
{
}

FL_app& AppFixture::App()
{
	static FL_app* app = new FL_app();
	return *app;
}

void AppFixture::SetUp()
{
	fTrace = fHome.Root() + "/trace.jsonl";
	setenv("BEKIT_TRACE", fTrace.c_str(), 1);
	App().file_list = new BList(50);
	App().genre_list = new BList(10);
}

void AppFixture::TearDown()
{
	FL_app& app = App();
	// BList holds untyped pointers and does not free their targets, so items are deleted through
	// their real type first.
	for (int32 i = 0; i < app.file_list->CountItems(); i++)
		delete static_cast<entry_ref*>(app.file_list->ItemAt(i));
	for (int32 i = 0; i < app.genre_list->CountItems(); i++)
		delete static_cast<BString*>(app.genre_list->ItemAt(i));
	delete app.file_list;
	delete app.genre_list;
	app.file_list = nullptr;
	app.genre_list = nullptr;
	unsetenv("BEKIT_TRACE");
}

std::vector<std::string> AppFixture::Genres() const
{
	std::vector<std::string> genres;
	for (int32 i = 0; i < App().genre_list->CountItems(); i++)
		genres.push_back(static_cast<BString*>(App().genre_list->ItemAt(i))->String());
	return genres;
}

std::vector<std::string> AppFixture::FileNames() const
{
	std::vector<std::string> names;
	for (int32 i = 0; i < App().file_list->CountItems(); i++)
		names.push_back(static_cast<entry_ref*>(App().file_list->ItemAt(i))->name);
	return names;
}

std::vector<std::string> AppFixture::Trace(const std::string& part) const
{
	std::vector<std::string> lines;
	std::istringstream in(ReadWholeFile(fTrace));
	for (std::string line; std::getline(in, line);) {
		if (line.find(part) != std::string::npos)
			lines.push_back(line);
	}
	return lines;
}
