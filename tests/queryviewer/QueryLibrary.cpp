/*
 * Builds real directories that stand in for volumes, then tags files on them through BNode
 * attributes. SetUp has to finish first: it fills fRoots, names the roots in the volumes table and
 * creates the indexes, and Track builds its paths from those roots.
 */
#include "QueryLibrary.h"

#include <Node.h>
#include <fs_index.h>
#include <fs_info.h>

void QueryLibrary::SetUp()
{
	std::string table;
	for (int i = 0; i < 3; i++) {
		fRoots[i] = fHome.MakeDir("volume" + std::to_string(i + 1));
		table += fRoots[i] + "\n";
	}
	fHome.WriteFile("home/.config/bekit/volumes", table);
	for (int i = 0; i < 2; i++)
		ASSERT_EQ(B_OK,
			fs_create_index(dev_for_path(fRoots[i].c_str()), "Audio:Genre", B_STRING_TYPE, 0));
}

std::string QueryLibrary::Track(int volume, const std::string& name, const std::string& genre) const
{
	std::string path = fRoots[volume - 1] + "/" + name;
	// WriteFile is given the path below the home's root: with root /tmp/h, /tmp/h/volume1/a.mp3 is
	// cut after seven characters to volume1/a.mp3.
	fHome.WriteFile(path.substr(fHome.Root().size() + 1), "mp3");
	BNode node(path.c_str());
	EXPECT_EQ(static_cast<ssize_t>(genre.size() + 1),
		node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, genre.c_str(), genre.size() + 1));
	return path;
}

std::string QueryLibrary::SavedQueryFile(const std::string& name,
	const std::string& predicate) const
{
	std::string path = fHome.WriteFile("home/config/" + name);
	BNode node(path.c_str());
	const char type[] = "application/x-vnd.Be-query";
	EXPECT_EQ(static_cast<ssize_t>(sizeof type),
		node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, type, sizeof type));
	EXPECT_EQ(static_cast<ssize_t>(predicate.size() + 1),
		node.WriteAttr("_trk/qrystr", B_STRING_TYPE, 0, predicate.c_str(), predicate.size() + 1));
	return path;
}
