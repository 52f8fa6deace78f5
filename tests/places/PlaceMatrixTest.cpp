// Every place music is kept, and every step a user takes there, on the real binaries as a
// user of no account: a folder of one's own, a shared folder of another user, a read-only
// bind mount, a squashfs image, a FUSE file system without user attributes (fuse-zip), a
// tmpfs, and a second disk (an ext4 image on a loop device) unmounted and mounted again
// while the keeper runs. The mounts are made as root; the volumes are the mount table's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <Message.h>
#include <String.h>

#include "AudioFixtures.h"
#include "FL_app.h"
#include "ReachablePrograms.h"
#include "TempHome.h"
#include "Unprivileged.h"

namespace {

using Strings = std::vector<std::string>;
using F = AudioFixtures;

const char kClAmp[] = "application/x-vnd.ClaesL-CLAmp";

struct Place {
	std::string name;
	std::string root;
	// What tagwright's summary says of it: "" for a place whose files take attributes.
	std::string kept;
	// Whether a file can be added there (by the user, or by the owner of a shared folder).
	bool addable = false;
	bool sharedByOther = false;
	// Tagged by its owner already: indexed without a write.
	bool taggedByOwner = false;
};

bool Succeeds(const Strings& argv)
{
	return F::Run(argv) == 0;
}

bool Contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

}  // namespace

class PlaceMatrix : public ::testing::Test {
protected:
	PlaceMatrix() : fHome(Unprivileged::HomeBase()) {}

	void SetUp() override
	{
		if (!Unprivileged::Needed())
			GTEST_SKIP() << "the places are mounts, which only root makes here";
		// The other users run the build's tools wherever the build tree is.
		fPrograms = std::make_unique<ReachablePrograms>(ReachablePrograms::Tools());
		fSeed = fHome.MakeDir("seed");
		F::WriteMp3(fSeed + "/rock.mp3", F::Id3v2(4, {{"TCON", {"Rock"}}, {"TIT2", {"R"}}}));
		F::MakeFlac(fSeed + "/jazz.flac", {"GENRE=Jazz", "TITLE=J"});
		F::MakeOgg(fSeed + "/blues.ogg", {"GENRE=Blues", "TITLE=B"});
		F::WriteMp3(fSeed + "/late.mp3", F::Id3v2(4, {{"TCON", {"Jazz"}}, {"TIT2", {"L"}}}));
		fHome.MakeDir("home/Music");
		fHome.MakeDir("home/Desktop");
		// Everything below the home's root is the user's from here on.
		fUser = std::make_unique<Unprivileged>(fHome.Root());
		chmod(fHome.Root().c_str(), 0711);  // the shared folders' owner passes through
		fOther = fUser->Id() + 1;
		fMnt = fHome.MakeDir("mnt");
		chmod(fMnt.c_str(), 0755);

		Fill(fHome.Home() + "/Music", fUser->Id());
		fPlaces.push_back({"own folder", fHome.Home() + "/Music", "", true});

		std::string shared = fHome.MakeDir("srv/music");
		Fill(shared, fOther);
		fPlaces.push_back(
			{"another user's folder", shared, "the files belong to another user", true, true});

		// The owner tags a tree of their own, with their own index.
		std::string ownerHome = fHome.MakeDir("owner-home");
		std::string tagged = fHome.MakeDir("srv/tagged");
		Fill(tagged, fOther);
		Unprivileged owner(ownerHome, fOther);
		Unprivileged::Environment ownerEnv = {"HOME=" + ownerHome, "PATH=/usr/bin:/bin",
			"BEKIT_INDEXD=off", "XDG_RUNTIME_DIR=" + ownerHome};
		Unprivileged::Output byOwner = owner.Run({Program("tagwright"), "-r", tagged}, ownerEnv);
		ASSERT_EQ(0, byOwner.status) << byOwner.text;
		fPlaces.push_back({"a tree its owner tagged", tagged, "", false, false, true});

		std::string roSource = fHome.MakeDir("srv/ro-source");
		Fill(roSource, fUser->Id());
		std::string ro = Mount("ro", {"mount", "--bind", roSource, "@"},
			{"mount", "-o", "remount,bind,ro", "@"});
		if (!ro.empty())
			fPlaces.push_back({"read-only bind mount", ro, "read-only file system"});

		std::string squashSource = fHome.MakeDir("srv/squash-source");
		Fill(squashSource, fOther);
		std::string image = fHome.Root() + "/music.sqfs";
		if (Succeeds({"mksquashfs", squashSource, image, "-quiet", "-noappend", "-no-progress"})) {
			std::string squash =
				Mount("squashfs", {"mount", "-t", "squashfs", "-o", "loop,ro", image, "@"});
			if (!squash.empty())
				fPlaces.push_back({"squashfs image", squash, "read-only file system"});
		}

		std::string zipSource = fHome.MakeDir("srv/zip-source");
		Fill(zipSource, fOther);
		std::string zip = fHome.Root() + "/music.zip";
		if (access("/dev/fuse", R_OK | W_OK) == 0
			&& Succeeds({"sh", "-c", "cd '" + zipSource + "' && zip -q -r '" + zip + "' ."})) {
			std::string fuse = Mount("fuse-zip", {"fuse-zip", "-o", "allow_other", zip, "@"});
			if (!fuse.empty())
				fPlaces.push_back(
					{"FUSE (fuse-zip)", fuse, "the file system has no user attributes"});
		}

		std::string tmp = Mount("tmpfs",
			{"mount", "-t", "tmpfs", "-o", "size=8m,mode=0755,uid=" + std::to_string(fUser->Id()),
				"tmpfs", "@"});
		if (!tmp.empty()) {
			Fill(tmp, fUser->Id());
			// tmpfs takes user attributes on newer kernels only.
			bool takes = setxattr((tmp + "/rock.mp3").c_str(), "user.probe", "1", 1, 0) == 0;
			removexattr((tmp + "/rock.mp3").c_str(), "user.probe");
			fPlaces.push_back(
				{"tmpfs", tmp, takes ? "" : "the file system has no user attributes", true});
		}

		fDiskImage = fHome.Root() + "/disk.img";
		if (Succeeds({"truncate", "-s", "24M", fDiskImage})
			&& Succeeds({"mkfs.ext4", "-q", "-F", fDiskImage})) {
			fDisk = Mount("ext4", {"mount", "-o", "loop", fDiskImage, "@"});
			if (!fDisk.empty()) {
				Fill(fDisk, fUser->Id());
				chown(fDisk.c_str(), fUser->Id(), fUser->Id());
				fPlaces.push_back({"second disk (ext4 on loop)", fDisk, "", true});
			}
		}
		if (fPlaces.size() < 3)
			GTEST_SKIP() << "mounting is not allowed here";
	}

	void TearDown() override
	{
		if (fUser)
			As({"bekit-indexd", "--stop"});
		for (auto it = fMounts.rbegin(); it != fMounts.rend(); ++it)
			umount2(it->c_str(), MNT_DETACH);
		for (const auto& [place, step] : fFailed)
			ADD_FAILURE() << place << ": " << step;
		PrintMatrix();
	}

	// Copies the seed tracks (without their attributes: plain cp) into dir, given to owner.
	void Fill(const std::string& dir, uid_t owner)
	{
		for (const char* track : {"rock.mp3", "jazz.flac", "blues.ogg"}) {
			std::string to = dir + "/" + track;
			ASSERT_TRUE(Succeeds({"cp", fSeed + "/" + track, to}));
			chown(to.c_str(), owner, owner);
			chmod(to.c_str(), 0644);
		}
		chown(dir.c_str(), owner, owner);
		chmod(dir.c_str(), 0755);
	}

	// Runs the commands with "@" standing for a new mount point; the point, or "" when a
	// command failed.
	std::string Mount(const std::string& name, Strings command, Strings then = {})
	{
		std::string point = fMnt + "/" + name;
		mkdir(point.c_str(), 0755);
		for (Strings* step : {&command, &then}) {
			if (step->empty())
				continue;
			for (std::string& arg : *step)
				if (arg == "@")
					arg = point;
			if (!Succeeds(*step)) {
				umount2(point.c_str(), MNT_DETACH);
				return std::string();
			}
			if (step == &command)
				fMounts.push_back(point);
		}
		return point;
	}

	Unprivileged::Output As(const Strings& argv)
	{
		Strings full = argv;
		full[0] = Program(argv[0]);
		return fUser->Run(full, Unprivileged::Current());
	}

	// The path by which the other users run the build's program `name`.
	std::string Program(const std::string& name) const
	{
		return fPrograms->Path(std::string(BEKIT_BIN_DIR) + "/" + name);
	}

	// One cell of the matrix.
	void Cell(const Place& place, const std::string& step, bool ok, const std::string& why = "")
	{
		fCells[place.name][step] = ok ? "ok" : "FAILED";
		if (!ok)
			fFailed.emplace_back(place.name, step + ": " + why);
		if (std::find(fSteps.begin(), fSteps.end(), step) == fSteps.end())
			fSteps.push_back(step);
	}

	// Waits (up to 30 s) for `ready`, polling: the keeper works on its own time.
	static bool Eventually(const std::function<bool()>& ready)
	{
		for (int i = 0; i < 300; i++) {
			if (ready())
				return true;
			usleep(100000);
		}
		return false;
	}

	std::string Query(const std::string& genre, std::string* err = nullptr)
	{
		Unprivileged::Output out = As({"query", "Audio:Genre=='" + genre + "'"});
		if (err)
			*err = out.text;
		return out.text;
	}

	// The program's two discoveries and a playlist of Jazz, in a child as the user.
	std::string Discover()
	{
		std::string report = fHome.Root() + "/discovery.txt";
		int status = fUser->Call([&] {
			if (!freopen(report.c_str(), "w", stdout))
				return 1;
			FL_app* app = new FL_app();
			app->InitQuery();
			for (const BString& genre : app->genre_list)
				printf("live genre: %s\n", genre.String());
			app->genre_list.clear();
			app->SimpleInitQuery();
			for (const BString& genre : app->genre_list)
				printf("table genre: %s\n", genre.String());
			BMessage message('list');
			message.AddString("playerAppSig", kClAmp);
			message.AddString("genre", "Jazz");
			app->GetFiles(&message);
			app->List(&message);
			fflush(stdout);
			return 0;
		});
		EXPECT_EQ(0, status);
		return ReadWholeFile(report);
	}

	void PrintMatrix() const
	{
		if (fCells.empty())
			return;
		printf("| place |");
		for (const std::string& step : fSteps)
			printf(" %s |", step.c_str());
		printf("\n|---|");
		for (size_t i = 0; i < fSteps.size(); i++)
			printf("---|");
		printf("\n");
		for (const Place& place : fPlaces) {
			printf("| %s |", place.name.c_str());
			for (const std::string& step : fSteps) {
				auto cells = fCells.find(place.name);
				auto cell = cells == fCells.end() ? cells->second.end() : cells->second.find(step);
				printf(" %s |",
					cells == fCells.end() || cell == cells->second.end() ? "n/a"
																		 : cell->second.c_str());
			}
			printf("\n");
		}
	}

	TempHome fHome;
	std::unique_ptr<ReachablePrograms> fPrograms;
	std::unique_ptr<Unprivileged> fUser;
	uid_t fOther = 0;
	std::string fSeed, fMnt, fDisk, fDiskImage;
	std::vector<std::string> fMounts;
	std::vector<Place> fPlaces;
	std::vector<std::string> fSteps;
	std::map<std::string, std::map<std::string, std::string>> fCells;
	std::vector<std::pair<std::string, std::string>> fFailed;
};

TEST_F(PlaceMatrix, MusicIsFoundTaggedFollowedAndKeptWhereverItLives)
{
	// tagwright -r on each place: tagged, and where the files refuse, kept in the index.
	for (const Place& place : fPlaces) {
		Unprivileged::Output run = As({"tagwright", "-r", place.root});
		bool ok = run.status == 0
			&& Contains(run.text, place.taggedByOwner ? "0 tagged, 3 unchanged" : "3 tagged")
			&& (place.kept.empty() ? !Contains(run.text, "kept in your index")
								   : Contains(run.text, "3 kept in your index: " + place.kept));
		Cell(place, "tagwright -r", ok, run.text);
	}

	// A genre found on every place by a plain query; every value listed by lsindex.
	std::string jazz = Query("Jazz");
	for (const Place& place : fPlaces) {
		Cell(place, "query", Contains(jazz, place.root + "/jazz.flac\n"), jazz);
		Unprivileged::Output values = As({"lsindex", "-d", place.root, "-v", "Audio:Genre"});
		Cell(place, "lsindex -v",
			values.status == 0 && Contains(values.text, "\tJazz\n")
				&& Contains(values.text, "\tRock\n") && Contains(values.text, "\tBlues\n"),
			values.text);
	}

	// The program's live and table-driven discovery, and a playlist with every place's path.
	std::string found = Discover();
	std::string playlist = ReadWholeFile(fHome.Desktop() + "/CL-Amp playlist");
	for (const Place& place : fPlaces) {
		Cell(place, "discovery (live, table)",
			Contains(found, "live genre: Jazz\n") && Contains(found, "live genre: Blues\n")
				&& Contains(found, "table genre: Jazz\n") && Contains(found, "File: jazz.flac\n"),
			found);
		Cell(place, "playlist", Contains(playlist, place.root + "/jazz.flac\n"), playlist);
	}

	// A file added with plain cp (its attributes lost) is followed: the keeper imports it.
	for (const Place& place : fPlaces) {
		if (!place.addable)
			continue;
		Unprivileged::Output watch = As({"tagwright", "--watch", place.root});
		std::string added = place.root + "/late.mp3";
		if (place.sharedByOther) {
			Succeeds({"cp", fSeed + "/late.mp3", added});
			chown(added.c_str(), fOther, fOther);
			chmod(added.c_str(), 0644);
		} else
			fUser->Run({"cp", fSeed + "/late.mp3", added});
		bool followed = Eventually([&] { return Contains(Query("Jazz"), added + "\n"); });
		Cell(place, "cp followed", watch.status == 0 && followed, watch.text + Query("Jazz"));
	}

	// The second disk unmounted while the keeper runs: offline, its index kept; mounted
	// again: found again, and followed again.
	for (const Place& place : fPlaces) {
		if (place.root != fDisk)
			continue;
		// The keeper may be reading the disk just then: the unmount is tried again.
		ASSERT_TRUE(Eventually([&] { return umount2(fDisk.c_str(), 0) == 0; }));
		std::string away = Query("Jazz");
		bool offline = Contains(away, fDisk + ": offline") && !Contains(away, fDisk + "/jazz.flac")
			&& Contains(away, fHome.Home() + "/Music/jazz.flac");
		usleep(3000000);  // the keeper's look at offline volumes comes and goes meanwhile
		ASSERT_TRUE(Succeeds({"mount", "-o", "loop", fDiskImage, fDisk}));
		bool back = Eventually([&] {
			std::string text = Query("Jazz");
			return Contains(text, fDisk + "/jazz.flac\n") && !Contains(text, "offline");
		});
		Cell(place, "unmounted: offline, kept", offline, away);
		Cell(place, "mounted again: found", back, Query("Jazz"));
		std::string again = fDisk + "/again.mp3";
		fUser->Run({"cp", fSeed + "/late.mp3", again});
		Cell(place, "mounted again: followed",
			Eventually([&] { return Contains(Query("Jazz"), again + "\n"); }), Query("Jazz"));
	}

	// A genre set by hand survives tagwright -r.
	for (const Place& place : fPlaces) {
		std::string file = place.root + "/rock.mp3";
		Unprivileged::Output set = As({"addattr", "Audio:Genre", "Late Night", file});
		Unprivileged::Output run = As({"tagwright", "-r", place.root});
		Unprivileged::Output value = As({"catattr", "Audio:Genre", file});
		Cell(place, "hand-set genre kept",
			set.status == 0 && run.status == 0 && Contains(value.text, "Late Night"),
			set.text + run.text + value.text);
	}
}
