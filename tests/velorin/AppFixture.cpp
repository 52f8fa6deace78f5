/*
 * Keeps one application object for the whole process and gives each test empty lists and a trace
 * in its temporary home. SetUp names the trace file in BEKIT_TRACE, and Trace reads it afresh on
 * each call. Genres and FileNames copy the lists as they stand.
 */
#include "AppFixture.h"

#include <cstdlib>
#include <sstream>

#include <EntryRef.h>
#include <String.h>

AppFixture::AppFixture() : fLibrary(fHome)
{}

AppFixture::AppFixture(const std::string& homeBase) : fHome(homeBase), fLibrary(fHome)
{}

FL_app& AppFixture::App()
{
	// SetUp sets BEKIT_TRACE before its first call here. The object is not deleted.
	static FL_app* app = new FL_app();
	return *app;
}

void AppFixture::SetUp()
{
	fTrace = fHome.Root() + "/trace.jsonl";
	setenv("BEKIT_TRACE", fTrace.c_str(), 1);
	App().file_list.clear();
	App().genre_list.clear();
}

void AppFixture::TearDown()
{
	FL_app& app = App();
	app.file_list.clear();
	app.genre_list.clear();
	unsetenv("BEKIT_TRACE");
}

std::vector<std::string> AppFixture::Genres() const
{
	std::vector<std::string> genres;
	for (const BString& genre : App().genre_list)
		genres.push_back(genre.String());
	return genres;
}

std::vector<std::string> AppFixture::FileNames() const
{
	std::vector<std::string> names;
	for (const entry_ref& ref : App().file_list)
		names.push_back(ref.name);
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
