/*
 * Judges whether a volume's files are really there from the identity recorded in its index, an
 * empty root and a sample of stamped files. Online answers from a cache keyed by database path and
 * turns to Decide when no fresh answer fits. A writer's look may also record the identity and add
 * the root to the known file, which the volume table reads back through KnownRoots.
 */
#include "VolumePresence.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <Errors.h>

#include "AttrIndex.h"
#include "HostPaths.h"
#include "index/StampTable.h"
#include "index/VolumeFacts.h"
#include "IndexLock.h"
#include "VolumeTable.h"

namespace bekit {

namespace {

const char kIdentityKey[] = "identity";
const int64 kAnswerLife = 1000 * 1000 * 1000LL;
const int kSample = 16;

// In nanoseconds, like kAnswerLife. The monotonic clock keeps a change of the wall clock from
// stretching or cutting short an answer's life.
int64 MonotonicNow()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::mutex sLock;
struct Answer {
	bool online;
	bool byWriter;
	int64 at;
};
std::map<std::string, Answer> sAnswers;

bool Empty(const std::string& root)
{
	DIR* dir = opendir(root.c_str());
	if (!dir)
		return false;  // unreadable is not empty: its files may well be there
	bool empty = true;
	while (struct dirent* entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..") {
			empty = false;
			break;
		}
	}
	closedir(dir);
	return empty;
}

// Whether the files the stamps describe are there as they were.
bool StampsHold(AttrIndex& index)
{
	std::vector<std::pair<std::string, FileStamp>> stamps;
	status_t status;
	{
		// Held for the sampling only; the lstat calls below may be slow and run without the
		// index's lock.
		IndexLock lock(index);
		status = StampTable(lock).Sample(kSample, &stamps);
	}
	// No stamps means no evidence that the old files are here, so the answer is no.
	if (status != B_OK || stamps.empty())
		return false;
	int held = 0;
	for (const auto& [path, stamp] : stamps) {
		struct stat st;
		if (lstat(path.c_str(), &st) == 0 && int64(st.st_size) == stamp.size
			&& int64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == stamp.mtime)
			held++;
	}
	// More than half must match: 9 of 16 will do, 8 will not. Some files may thus have changed or
	// gone without the volume counting as replaced.
	return held * 2 > int(stamps.size());
}

status_t SetIdentity(AttrIndex& index, const std::string& identity)
{
	IndexLock lock(index);
	return VolumeFacts(lock).Set(kIdentityKey, identity);
}

void Remember(const std::string& root, const std::string& database)
{
	std::string known = ParentPath(database) + "/known";
	// The database lies at dataDir/bekit/name.db, so one parent up is the known file's directory
	// and two up is the dataDir that KnownRoots expects.
	for (const std::string& line : VolumePresence::KnownRoots(ParentPath(ParentPath(database))))
		if (line == root)
			return;
	// With O_APPEND and a single write, lines from several processes land one after another. A
	// root written twice does no harm, since the volume table skips roots it already lists.
	int fd = open(known.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	std::string line = root + "\n";
	if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
		fprintf(stderr, "bekit: %s: %s\n", known.c_str(), strerror(errno));
	close(fd);
}

bool Decide(const VolumeInfo& volume, bool writer)
{
	if (!AttrIndex::Exists(volume))
		return true;
	std::shared_ptr<AttrIndex> index;
	if (AttrIndex::Open(volume, false, &index) != B_OK)
		return true;  // what cannot be read is said by the calls that read it
	// When the index cannot say, rows are assumed, so that the checks below still guard them.
	bool holds = true;
	if (index->HoldsRows(&holds) != B_OK)
		holds = true;
	std::string now = VolumePresence::Identity(volume.root);
	// The root is gone or is no directory: only an index with nothing to lose counts as online.
	if (now.empty())
		return !holds;
	std::string recorded;
	status_t status;
	{
		IndexLock lock(*index);
		status = VolumeFacts(lock).Get(kIdentityKey, &recorded);
	}
	if (status == B_ENTRY_NOT_FOUND || recorded.empty()) {
		// This comes before recording; otherwise the bare directory under a missing mount would
		// give the index its identity.
		if (holds && Empty(volume.root))
			return false;
		if (writer && SetIdentity(*index, now) == B_OK)
			Remember(volume.root, volume.database);
		return true;
	}
	if (status != B_OK)
		return true;
	if (recorded == now)
		return !(holds && Empty(volume.root));
	if (!holds)
		return true;
	// Another identity with rows at stake: the stamped files decide, and a failed match leaves the
	// recorded identity as it was.
	if (!StampsHold(*index))
		return false;
	if (writer)
		SetIdentity(*index, now);
	return true;
}

}  // namespace

std::string VolumePresence::Identity(const std::string& root)
{
	struct stat st;
	struct statfs fs;
	if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || statfs(root.c_str(), &fs) != 0)
		return std::string();
	int id[2];
	static_assert(sizeof id == sizeof fs.f_fsid);
	// The members of f_fsid are not portably accessible, so its bytes are copied. The "id" and
	// "dev" marks keep the two forms from matching by chance.
	memcpy(id, &fs.f_fsid, sizeof id);
	char text[96];
	if (id[0] != 0 || id[1] != 0)
		snprintf(text, sizeof text, "%lx:id:%x:%x", (unsigned long)fs.f_type, unsigned(id[0]),
			unsigned(id[1]));
	else
		snprintf(text, sizeof text, "%lx:dev:%llx", (unsigned long)fs.f_type,
			(unsigned long long)st.st_dev);
	return text;
}

bool VolumePresence::Online(const VolumeInfo& volume, bool writer)
{
	// Taken before the look, so an answer's age includes the time spent finding it.
	int64 now = MonotonicNow();
	{
		std::lock_guard<std::mutex> guard(sLock);
		auto found = sAnswers.find(volume.database);
		// A writer's answer stands for readers; a reader's does not spare a writer its
		// record.
		if (found != sAnswers.end() && now - found->second.at < kAnswerLife
			&& (found->second.byWriter || !writer))
			return found->second.online;
	}
	// Runs without sLock, so a slow volume does not hold up answers for others. Two threads may
	// decide the same volume at once; the later one's answer stays.
	bool online = Decide(volume, writer);
	std::lock_guard<std::mutex> guard(sLock);
	sAnswers[volume.database] = {online, writer, now};
	return online;
}

std::vector<std::string> VolumePresence::KnownRoots(const std::string& dataDir)
{
	std::vector<std::string> roots;
	std::string text;
	// A missing or unreadable file means no roots are remembered, which is no error.
	if (ReadRegularFile(dataDir + "/bekit/known", &text) != B_OK)
		return roots;
	std::istringstream in(text);
	std::string line;
	while (std::getline(in, line))
		if (!line.empty() && line[0] == '/')
			roots.push_back(line);
	return roots;
}

void VolumePresence::Forget()
{
	std::lock_guard<std::mutex> guard(sLock);
	sAnswers.clear();
}

}  // namespace bekit
