/*
 * Sets up directories that act as volumes and fills them with files carrying a genre attribute.
 * The roots added so far are kept in memory, and each new one causes the volume table to be
 * written again from them. Tracks are plain files first and get their attribute in a second step.
 * Failed kit calls are recorded as test failures, but the methods still return their result.
 */
#include "Library.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <Entry.h>
#include <Node.h>
#include <fs_index.h>
#include <fs_info.h>

#include "TempHome.h"

Library::Library(const TempHome& home) : fHome(home)
{}

std::string Library::AddVolume(const std::string& name, Index index)
{
	std::string root = fHome.MakeDir("volumes/" + name);
	fRoots.push_back(root);
	std::filesystem::create_directories(fHome.Config() + "/bekit");
	// Truncated and rewritten whole, so the table lists the roots in the order they were added.
	std::ofstream table(fHome.Config() + "/bekit/volumes", std::ios::trunc);
	for (const std::string& r : fRoots)
		table << r << "\n";
	// Closed here so that the lines are in the file before the device is looked up.
	table.close();

	if (index != kNoIndex) {
		dev_t device = dev_for_path(root.c_str());
		EXPECT_GE(status_t(device), 0) << root;
		const char* attribute = index == kGenreIndex ? "Audio:Genre" : "Audio:Artist";
		EXPECT_EQ(B_OK, fs_create_index(device, attribute, B_STRING_TYPE, 0)) << root;
	}
	return root;
}

std::string Library::AddFile(const std::string& path, const std::string& data)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << data;
	return path;
}

std::string Library::AddTrack(const std::string& root, const std::string& relative,
	const std::string& genre, bool withNul)
{
	std::string path = AddFile(root + "/" + relative);
	BNode node(path.c_str());
	EXPECT_EQ(B_OK, node.InitCheck()) << path;
	// "Rock" gives 5 bytes with its NUL and 4 without; c_str() supplies the NUL.
	size_t length = genre.size() + (withNul ? 1 : 0);
	EXPECT_EQ(ssize_t(length),
		node.WriteAttr("Audio:Genre", B_STRING_TYPE, 0, genre.c_str(), length))
		<< path;
	return path;
}

entry_ref Library::RefFor(const std::string& path)
{
	entry_ref ref;
	BEntry entry(path.c_str(), false);
	EXPECT_EQ(B_OK, entry.GetRef(&ref)) << path;
	return ref;
}
