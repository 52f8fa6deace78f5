#include "VolumeTable.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>
#include <poll.h>
#include <fcntl.h>

#include "HostPaths.h"
#include "PathMapping.h"
#include "ReadCache.h"
#include "VolumePresence.h"

namespace bekit {

namespace {

// Device numbers and database names both come from this hash; changing it would give each volume a
// new device and leave its existing index database unused.
uint64 Fnv1a(const std::string& text)
{
	uint64 hash = 1469598103934665603ull;
	for (unsigned char c : text) {
		hash ^= c;
		hash *= 1099511628211ull;
	}
	return hash;
}

// File systems that hold no files of anyone's: the kernel's views of itself, devices,
// control files, and the automounter's triggers. Everything else that is mounted on a
// directory counts as a volume: disks and images (read-only ones such as squashfs and
// iso9660 too), tmpfs, FUSE and network file systems.
bool IsPseudoType(const std::string& type)
{
	static const std::set<std::string> kPseudo = {"proc", "sysfs", "cgroup", "cgroup2", "devpts",
		"devtmpfs", "mqueue", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs",
		"fusectl", "hugetlbfs", "autofs", "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs",
		"selinuxfs", "nfsd", "devfs", "fuse.gvfsd-fuse", "fuse.portal", "fuse.xdg-document-portal",
		"fuse.lxcfs", "none"};
	return kPseudo.count(type) != 0;
}

// mountinfo escapes space, tab, newline and backslash as octal.
std::string Unescape(const std::string& field)
{
	std::string out;
	for (size_t i = 0; i < field.size(); i++) {
		// Needs three octal digits after the backslash: "\040" gives 4 * 8 = 32, a space. Anything
		// else is copied as it stands.
		if (field[i] == '\\' && i + 3 < field.size()) {
			int value = 0;
			bool ok = true;
			for (int k = 1; k <= 3; k++) {
				char c = field[i + k];
				if (c < '0' || c > '7') {
					ok = false;
					break;
				}
				value = value * 8 + (c - '0');
			}
			if (ok) {
				out += char(value);
				i += 3;
				continue;
			}
		}
		out += field[i];
	}
	return out;
}

std::string Canonical(const std::string& path)
{
	char resolved[PATH_MAX];
	if (!realpath(path.c_str(), resolved))
		return "";
	return resolved;
}

bool AttrIndexFileExists(const std::string& database)
{
	struct stat st;
	return lstat(database.c_str(), &st) == 0;
}

// Whether the mount table changed since the last look (poll on mountinfo reports a change
// once); true the first time.
bool MountsChanged()
{
	static int sMounts = -1;
	if (sMounts < 0) {
		sMounts = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
		if (sMounts >= 0) {
			struct pollfd first = {sMounts, POLLPRI, 0};
			poll(&first, 1, 0);
		}
		return true;
	}
	struct pollfd look = {sMounts, POLLPRI, 0};
	return poll(&look, 1, 0) > 0 && (look.revents & (POLLPRI | POLLERR));
}

// Everything that decides whether a cached table still holds. Without a table file the stat fields
// keep their zeros, so creating or deleting the file changes the key too.
struct CacheKey {
	std::string tableFile, home, dataDir;
	bool exists = false;
	dev_t dev = 0;
	ino_t ino = 0;
	off_t size = 0;
	int64 mtime = 0;

	bool operator==(const CacheKey& o) const
	{
		return tableFile == o.tableFile && home == o.home && dataDir == o.dataDir
			&& exists == o.exists && dev == o.dev && ino == o.ino && size == o.size
			&& mtime == o.mtime;
	}
};

}  // namespace

void VolumeTable::Add(const std::string& root, const std::string& dataDir)
{
	// The first mention of a root fixes its place in the order; Load() relies on this when it adds
	// the home volume ahead of the full list.
	for (const VolumeInfo& v : fVolumes)
		if (v.root == root)
			return;
	VolumeInfo info;
	info.root = root;
	uint64 hash = Fnv1a(root);
	// Keeps 31 bits and sets the lowest, so a device is positive and never 0: a hash ending in
	// 80000010 (hex) gives 0x11.
	dev_t device = dev_t((hash & 0x7fffffff) | 1);
	// Steps by 2 to stay odd, wrapping from 0x7fffffff to 1, and scans again after a change
	// because the new number may match a volume already passed. The database name uses the full
	// hash, so a clash does not alter it.
	for (bool clash = true; clash;) {
		clash = false;
		for (const VolumeInfo& v : fVolumes)
			if (v.device == device) {
				device = dev_t(((device + 2) & 0x7fffffff) | 1);
				clash = true;
			}
	}
	info.device = device;
	char name[40];
	snprintf(name, sizeof name, "%016llx.db", (unsigned long long)hash);
	info.database = dataDir + "/bekit/" + name;
	fVolumes.push_back(info);
}

void VolumeTable::Load(const std::string& tableFile, const std::string& home,
	const std::string& dataDir)
{
	std::string table;
	status_t loaded = ReadRegularFile(tableFile, &table);
	if (loaded == B_BAD_TYPE) {
		// A FIFO there would hold up every program of the kit for ever.
		fprintf(stderr, "bekit: volume table %s is not a regular file; ignored\n",
			tableFile.c_str());
	}
	if (loaded == B_OK) {
		std::istringstream in(table);
		std::string line;
		while (std::getline(in, line)) {
			size_t hash = line.find('#');
			if (hash != std::string::npos)
				line.erase(hash);
			size_t start = line.find_first_not_of(" \t\r");
			if (start == std::string::npos)
				continue;
			size_t end = line.find_last_not_of(" \t\r");
			std::string root = MapPath(line.substr(start, end - start + 1).c_str());
			std::string canonical = Canonical(root);
			struct stat st;
			if (canonical.empty() || stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)
				|| access(canonical.c_str(), R_OK | X_OK) != 0) {
				fprintf(stderr,
					"bekit: volume root \"%s\" in %s is missing or unreadable; "
					"skipped\n",
					root.c_str(), tableFile.c_str());
				continue;
			}
			Add(canonical, dataDir);
		}
		return;
	}

	std::ifstream mounts("/proc/self/mountinfo");
	std::vector<std::string> roots;
	std::string line;
	while (std::getline(mounts, line)) {
		// id parent major:minor root mountpoint options [optional...] - type source super
		std::istringstream fields(line);
		std::string id, parent, majmin, fsroot, mountPoint;
		fields >> id >> parent >> majmin >> fsroot >> mountPoint;
		std::string word, type;
		while (fields >> word)
			if (word == "-") {
				fields >> type;
				break;
			}
		mountPoint = Unescape(mountPoint);
		if (type.empty() || IsPseudoType(type))
			continue;
		if (PathIsWithin(mountPoint, "/proc") || PathIsWithin(mountPoint, "/sys")
			|| PathIsWithin(mountPoint, "/dev") || PathIsWithin(mountPoint, "/run"))
			continue;
		// Single files bind-mounted into containers are not volumes.
		struct stat st;
		if (stat(mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			continue;
		roots.push_back(mountPoint);
	}
	// The volume holding $HOME comes first.
	std::string homeCanonical = Canonical(home);
	size_t best = roots.size();
	for (size_t i = 0; i < roots.size(); i++)
		if (PathIsWithin(homeCanonical, roots[i])
			&& (best == roots.size() || roots[i].size() > roots[best].size()))
			best = i;
	if (best != roots.size())
		Add(roots[best], dataDir);
	for (const std::string& root : roots)
		Add(root, dataDir);
	// Volumes that had an index and are not mounted now stay, offline (VolumePresence.h),
	// so that their paths are not taken for the file system's below and their index is
	// kept.
	for (const std::string& root : VolumePresence::KnownRoots(dataDir)) {
		bool listed = false;
		for (const VolumeInfo& v : fVolumes)
			listed = listed || v.root == root;
		if (listed)
			continue;
		Add(root, dataDir);
		if (!AttrIndexFileExists(fVolumes.back().database))
			fVolumes.pop_back();
	}
}

namespace {

// Guards the cached table and its key, which must change together.
std::mutex sLock;
CacheKey sCachedKey;
std::shared_ptr<const VolumeTable> sCached;

// The variables a table is read for, each told apart from its absence.
std::string Environment()
{
	std::string environment;
	for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
		if (const char* value = getenv(name)) {
			// The "=" marks a variable that is set: an empty HOME adds "=" and a NUL, an unset one
			// the NUL alone. No value can contain a NUL, so neighbouring values cannot run
			// together.
			environment += '=';
			environment += value;
		}
		environment += '\0';
	}
	return environment;
}

}  // namespace

std::shared_ptr<const VolumeTable> VolumeTable::Current()
{
	CacheKey key;
	key.tableFile = SettingsDirectory() + "/bekit/volumes";
	key.home = HomeDirectory();
	key.dataDir = DataDirectory();
	struct stat st;
	if (stat(key.tableFile.c_str(), &st) == 0) {
		key.exists = true;
		key.dev = st.st_dev;
		key.ino = st.st_ino;
		key.size = st.st_size;
		key.mtime = int64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
	}
	std::lock_guard<std::mutex> guard(sLock);
	bool mountsChanged = MountsChanged();
	if (mountsChanged)
		VolumePresence::Forget();
	if (sCached && key == sCachedKey && (key.exists || !mountsChanged))
		return sCached;
	auto table = std::make_shared<VolumeTable>();
	table->Load(key.tableFile, key.home, key.dataDir);
	sCached = table;
	sCachedKey = key;
	return sCached;
}

std::shared_ptr<const VolumeTable> VolumeTable::Recent()
{
	std::string environment = Environment();
	if (auto kept = ReadCache::Volumes(environment))
		return kept;
	// Taken before the lookup, so the stamp is never later than the state it is kept with.
	ReadCache::Stamp stamp = ReadCache::Stamp::Now();
	auto table = Current();
	ReadCache::KeepVolumes(table, environment, stamp);
	return table;
}

const VolumeInfo* VolumeTable::ByDevice(dev_t device) const
{
	for (const VolumeInfo& v : fVolumes)
		if (v.device == device)
			return &v;
	return nullptr;
}

// With roots "/" and "/home", a path under /home gets the latter. Null when no root contains the
// path.
const VolumeInfo* VolumeTable::ForPath(const std::string& hostPath) const
{
	const VolumeInfo* best = nullptr;
	for (const VolumeInfo& v : fVolumes)
		if (PathIsWithin(hostPath, v.root) && (!best || v.root.size() > best->root.size()))
			best = &v;
	return best;
}

}  // namespace bekit
