/*
 * Sets up throwaway volumes below a temporary home, tags files on them and queries them.
 * MakeVolumes has to run before the numbered roots resolve to devices, since Query picks its
 * volume through Device. Query hands a failing status back to the caller, while Paths wraps it and
 * turns a failure into a test failure.
 */
#include "StorageFixture.h"

#include <filesystem>
#include <fstream>

#include <Errors.h>
#include <Node.h>
#include <Query.h>
#include <Volume.h>
#include <fs_info.h>

void StorageFixture::MakeVolumes(int count)
{
	std::string table;
	for (int i = 0; i < count; i++)
		table += fHome.MakeDir("vol" + std::to_string(i)) + "\n";
	fHome.WriteFile("home/.config/bekit/volumes", table);
	fVolumes = count;
}

std::string StorageFixture::Root(int volume) const
{
	return fHome.Root() + "/vol" + std::to_string(volume);
}

dev_t StorageFixture::Device(int volume) const
{
	return dev_for_path(Root(volume).c_str());
}

std::string StorageFixture::File(int volume, const std::string& relative) const
{
	return fHome.WriteFile("vol" + std::to_string(volume) + "/" + relative);
}

void StorageFixture::Tag(const std::string& path, const std::string& genre, bool withNul) const
{
	BNode node(path.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK) << path;
	// "Rock" is written as 5 bytes with the NUL and 4 without; a short write fails the assertion.
	size_t length = genre.size() + (withNul ? 1 : 0);
	ASSERT_EQ(node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, genre.c_str(), length),
		ssize_t(length))
		<< path;
}

status_t StorageFixture::Query(int volume, const std::string& predicate,
	std::vector<std::string>* paths) const
{
	paths->clear();
	BVolume v(Device(volume));
	BQuery query;
	status_t status = query.SetVolume(&v);
	if (status == B_OK)
		status = query.SetPredicate(predicate.c_str());
	if (status == B_OK)
		status = query.Fetch();
	if (status != B_OK)
		return status;
	entry_ref ref;
	while ((status = query.GetNextRef(&ref)) == B_OK)
		paths->push_back(std::string(ref.bekit_directory_path()) + "/" + ref.name);
	// B_ENTRY_NOT_FOUND is the normal end of the results, so it becomes B_OK. After another error,
	// the paths found so far stay in the vector.
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

std::vector<std::string> StorageFixture::Paths(int volume, const std::string& predicate) const
{
	std::vector<std::string> paths;
	status_t status = Query(volume, predicate, &paths);
	EXPECT_EQ(status, B_OK) << predicate;
	return paths;
}

std::string GenreTerm(const std::string& genre)
{
	std::string term = "('Audio:Genre'='";
	for (char c : genre) {
		// Escaping keeps quotes from ending the literal and wildcards from matching: R*B becomes
		// R\*B.
		if (c == '\'' || c == '"' || c == '\\' || c == '*' || c == '?' || c == '[' || c == ']')
			term += '\\';
		term += c;
	}
	return term + "')";
}
