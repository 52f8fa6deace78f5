/*
 * Reads, writes, lists and removes a node's attributes, either as extended attributes on the file
 * or as entries in a per-user store. Where() settles which applies on first need and caches the
 * answer, with any kept entries, in fPlace. The File* methods make the raw calls, on the
 * descriptor when there is one and otherwise on the path. Reads consult the kept entries before
 * the file, while Set and Remove try the file and fall back to Keep() when it refuses. Const
 * methods change fPlace without a lock, so calls on one object must not overlap between threads.
 */
#include "AttrStore.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

#include <Errors.h>

#include "HostPaths.h"
#include "ReadCache.h"

namespace bekit {

namespace {

const size_t kXattrNameMax = 255;
const char kTypePrefix[] = "bekit.type.";

// These errors count as absence rather than failure: reads turn them into B_ENTRY_NOT_FOUND or the
// string type, and FileRawList into an empty list.
bool NoAttribute(int error)
{
	return error == ENODATA || error == ENOTSUP || error == EPERM;
}

// An attribute's key for a read, built without an allocation for the usual short names.
class ReadKey {
public:
	ReadKey(const char* prefix, const char* name)
	{
		size_t prefixLength = strlen(prefix);
		size_t nameLength = strlen(name);
		fSize = prefixLength + nameLength;
		// fSize leaves out the terminator, so the strict comparison reserves a byte for it. With
		// "user." a 122-byte name makes 127 and fits; a 123-byte name makes 128 and goes to fLong.
		if (fSize < sizeof fSmall) {
			memcpy(fSmall, prefix, prefixLength);
			memcpy(fSmall + prefixLength, name, nameLength + 1);
			fText = fSmall;
		} else {
			fLong = std::string(prefix) + name;
			fText = fLong.c_str();
		}
	}
	// fText may point into the object's own buffer, so a copied key would point into the other
	// object.
	ReadKey(const ReadKey&) = delete;
	ReadKey& operator=(const ReadKey&) = delete;

	const char* c_str() const { return fText; }
	size_t size() const { return fSize; }

private:
	char fSmall[128];
	std::string fLong;
	const char* fText;
	size_t fSize;
};

}  // namespace

status_t AttrStore::CheckName(const char* name, type_code type)
{
	if (!name || !name[0])
		return B_BAD_VALUE;
	// A name with this prefix would share its key with another attribute's type record: the value
	// key of "bekit.type.x" is the type key of "x".
	if (strncmp(name, kTypePrefix, sizeof kTypePrefix - 1) == 0)
		return B_BAD_VALUE;
	size_t length = strlen(name);
	// The limit covers the whole key. "user." takes 5 bytes, which leaves 250 for the name.
	if (length + 5 > kXattrNameMax)
		return B_NAME_TOO_LONG;
	// Other types also need a type record, whose 16-byte prefix leaves 239 bytes for the name.
	// Strings have no record and may use all 250.
	if (type != B_STRING_TYPE && length + 16 > kXattrNameMax)
		return B_NAME_TOO_LONG;
	return B_OK;
}

status_t AttrStore::FileGet(const char* name, std::string* value) const
{
	ReadKey key(kValueKeyPrefix, name);
	char small[256];
	// The stack buffer serves values up to 256 bytes in one call. For a longer one the size is
	// asked first, and the value may grow before it is read; that gives ERANGE again and another
	// round, up to four before B_BUSY.
	for (int attempt = 0; attempt < 4; attempt++) {
		ssize_t got = fFd >= 0 ? fgetxattr(fFd, key.c_str(), small, sizeof small)
							   : lgetxattr(fPath.c_str(), key.c_str(), small, sizeof small);
		if (got >= 0) {
			value->assign(small, size_t(got));
			return B_OK;
		}
		if (errno != ERANGE)
			return NoAttribute(errno) ? B_ENTRY_NOT_FOUND : StatusFromErrno(errno);
		ssize_t size = fFd >= 0 ? fgetxattr(fFd, key.c_str(), nullptr, 0)
								: lgetxattr(fPath.c_str(), key.c_str(), nullptr, 0);
		if (size < 0)
			return NoAttribute(errno) ? B_ENTRY_NOT_FOUND : StatusFromErrno(errno);
		value->resize(size_t(size));
		got = fFd >= 0 ? fgetxattr(fFd, key.c_str(), value->data(), value->size())
					   : lgetxattr(fPath.c_str(), key.c_str(), value->data(), value->size());
		if (got >= 0) {
			// The value may have shrunk since its size was asked, so the length actually read
			// decides.
			value->resize(size_t(got));
			return B_OK;
		}
		if (errno != ERANGE)
			return NoAttribute(errno) ? B_ENTRY_NOT_FOUND : StatusFromErrno(errno);
	}
	return B_BUSY;
}

status_t AttrStore::FileGetType(const char* name, type_code* type) const
{
	ReadKey key(kTypeKeyPrefix, name);
	// CheckName lets only strings have names this long, so the type is known without a call.
	if (key.size() > kXattrNameMax) {
		*type = B_STRING_TYPE;
		return B_OK;
	}
	unsigned char bytes[8];
	ssize_t got = fFd >= 0 ? fgetxattr(fFd, key.c_str(), bytes, sizeof bytes)
						   : lgetxattr(fPath.c_str(), key.c_str(), bytes, sizeof bytes);
	// Only a record of exactly four bytes counts, most significant byte first: 00 00 01 02 reads
	// as 0x102. The buffer has room for eight so that a longer record shows up as a different
	// length or as ERANGE, and is then read as a string.
	if (got == 4) {
		*type = (type_code(bytes[0]) << 24) | (type_code(bytes[1]) << 16)
			| (type_code(bytes[2]) << 8) | type_code(bytes[3]);
		return B_OK;
	}
	if (got < 0 && !NoAttribute(errno) && errno != ERANGE)
		return StatusFromErrno(errno);
	*type = B_STRING_TYPE;
	return B_OK;
}

int AttrStore::FileSet(const char* name, type_code type, const std::string& value,
	bool typeRecordMayExist) const
{
	std::string key = ValueKey(name);
	int result = fFd >= 0 ? fsetxattr(fFd, key.c_str(), value.data(), value.size(), 0)
						  : lsetxattr(fPath.c_str(), key.c_str(), value.data(), value.size(), 0);
	if (result != 0)
		return result;
	std::string typeKey = TypeKey(name);
	if (type == B_STRING_TYPE && (typeKey.size() > kXattrNameMax || !typeRecordMayExist))
		return 0;  // such a name can only ever hold strings, or there is no record
	// A string is marked by having no record, so one left from an earlier type must go or the new
	// value would be read back with that type. Finding none to remove is success.
	if (type == B_STRING_TYPE) {
		result = fFd >= 0 ? fremovexattr(fFd, typeKey.c_str())
						  : lremovexattr(fPath.c_str(), typeKey.c_str());
		return result != 0 && errno != ENODATA ? result : 0;
	}
	unsigned char bytes[4] = {uint8(type >> 24), uint8(type >> 16), uint8(type >> 8), uint8(type)};
	return fFd >= 0 ? fsetxattr(fFd, typeKey.c_str(), bytes, 4, 0)
					: lsetxattr(fPath.c_str(), typeKey.c_str(), bytes, 4, 0);
}

int AttrStore::FileRemove(const char* name) const
{
	std::string key = ValueKey(name);
	int result =
		fFd >= 0 ? fremovexattr(fFd, key.c_str()) : lremovexattr(fPath.c_str(), key.c_str());
	if (result != 0)
		return result;
	std::string typeKey = TypeKey(name);
	if (typeKey.size() > kXattrNameMax)
		return 0;
	// The result is ignored because the attribute is already gone once its value is, and List()
	// never shows a type record.
	if (fFd >= 0)
		fremovexattr(fFd, typeKey.c_str());
	else
		lremovexattr(fPath.c_str(), typeKey.c_str());
	return 0;
}

status_t AttrStore::FileRawList(std::string* list) const
{
	char small[1024];
	ssize_t got = fFd >= 0 ? flistxattr(fFd, small, sizeof small)
						   : llistxattr(fPath.c_str(), small, sizeof small);
	if (got >= 0) {
		list->assign(small, size_t(got));
		return B_OK;
	}
	for (int attempt = 0; attempt < 4; attempt++) {
		// This tests the errno of the last listing call, from before the loop or from the previous
		// round, including a failed size query that came here by continue. Nothing that can change
		// errno may be put in between.
		if (errno != ERANGE) {
			list->clear();
			return NoAttribute(errno) ? B_OK : StatusFromErrno(errno);
		}
		ssize_t size =
			fFd >= 0 ? flistxattr(fFd, nullptr, 0) : llistxattr(fPath.c_str(), nullptr, 0);
		if (size < 0)
			continue;
		list->resize(size_t(size));
		got = fFd >= 0 ? flistxattr(fFd, list->data(), list->size())
					   : llistxattr(fPath.c_str(), list->data(), list->size());
		if (got >= 0) {
			list->resize(size_t(got));
			return B_OK;
		}
	}
	return B_BUSY;
}

AttrStore::Place& AttrStore::Where() const
{
	if (fPlace.resolved)
		return fPlace;
	// Set before the look, so a failed look is not repeated by this object; takes then keeps its
	// default of true and callers go straight to the file.
	fPlace.resolved = true;
	uint64 scope = fVerdict && fFd >= 0 ? KeptAttributes::CurrentScope() : 0;
	// Leaves looked false, which is how LookAgain() can tell that st and mount were not filled in.
	if (scope != 0 && *fVerdict == scope)
		return fPlace;  // takes them, as seen in this scope (AttrStore.h)
	if (!KeptAttributes::Look(fFd, fPath, &fPlace.st, &fPlace.mount))
		return fPlace;  // the calls on the file answer why
	fPlace.looked = true;
	fPlace.takes = KeptAttributes::NodeTakes(fPath, fPlace.st, fPlace.mount);
	if (scope != 0)
		*fVerdict = fPlace.takes ? scope : 0;
	if (!fPlace.takes)
		fPlace.keptStatus = KeptAttributes::Read(fPath, fPlace.st, fPlace.mount, &fPlace.kept,
			fSession, &fPlace.keptFrom);
	return fPlace;
}

bool AttrStore::LookAgain() const
{
	if (!fPlace.resolved || fPlace.looked)
		return false;
	*fVerdict = 0;
	// The fresh Place is unresolved and the verdict is cleared, so the next Where() cannot take
	// the shortcut and has to look.
	fPlace = Place();
	return true;
}

// The entry may have present false, meaning the attribute is hidden, so callers must check that.
// The pointer goes into fPlace.kept and does not survive Keep() or Unkeep() changing that vector.
KeptValue* AttrStore::KeptOf(const char* name) const
{
	Place& place = Where();
	if (place.takes)
		return nullptr;
	for (KeptValue& kept : place.kept)
		if (kept.name == name)
			return &kept;
	return nullptr;
}

status_t AttrStore::AdoptKept() const
{
	Place& place = Where();
	if (place.takes || place.keptFrom.empty())
		return B_OK;
	status_t status = KeptAttributes::Adopt(place.keptFrom, fPath);
	// Cleared only on success, so that a later call tries a failed move again.
	if (status == B_OK)
		place.keptFrom.clear();
	return status;
}

status_t AttrStore::Keep(const KeptValue& value) const
{
	Place& place = Where();
	// Values still under the old path are moved before anything is put under this one.
	status_t status = AdoptKept();
	if (status != B_OK)
		return status;
	status = KeptAttributes::Put(fPath, place.st, place.mount, value);
	if (status != B_OK)
		return status;
	// Set() can arrive here with takes still true. Unless it is cleared, KeptOf() would skip the
	// entry added below and reads would go to the file. The cached copy changes only after Put()
	// succeeded, so it does not run ahead of the store.
	place.takes = false;
	for (KeptValue& kept : place.kept)
		if (kept.name == value.name) {
			kept = value;
			return B_OK;
		}
	place.kept.push_back(value);
	return B_OK;
}

status_t AttrStore::Unkeep(const char* name) const
{
	Place& place = Where();
	status_t status = AdoptKept();
	if (status != B_OK)
		return status;
	status = KeptAttributes::Forget(fPath, name);
	if (status != B_OK)
		return status;
	for (size_t i = 0; i < place.kept.size(); i++)
		if (place.kept[i].name == name) {
			place.kept.erase(place.kept.begin() + long(i));
			break;
		}
	return B_OK;
}

status_t AttrStore::KeptReason() const
{
	Place& place = Where();
	return place.takes ? B_OK : KeptAttributes::Reason(fPath, place.st, place.mount);
}

status_t AttrStore::Get(const char* name, std::string* value) const
{
	// When the kept entries could not be read, one of them might override the file, so the file's
	// value is not offered in their place.
	if (Where().keptStatus != B_OK)
		return fPlace.keptStatus;
	if (const KeptValue* kept = KeptOf(name)) {
		if (!kept->present)
			return B_ENTRY_NOT_FOUND;
		*value = kept->value;
		return B_OK;
	}
	return FileGet(name, value);
}

status_t AttrStore::GetType(const char* name, type_code* type) const
{
	if (Where().keptStatus != B_OK)
		return fPlace.keptStatus;
	if (const KeptValue* kept = KeptOf(name)) {
		*type = kept->present ? kept->type : B_STRING_TYPE;
		return B_OK;
	}
	return FileGetType(name, type);
}

status_t AttrStore::Set(const char* name, type_code type, const std::string& value,
	bool typeRecordMayExist) const
{
	ReadCache::WriteMark mark(ReadCache::WriteMark::Of::kAttributes);
	Place& place = Where();
	KeptValue keep{name, type, value, true};
	if (place.takes) {
		if (FileSet(name, type, value, typeRecordMayExist) == 0)
			return B_OK;
		// Saved at once, since the calls below may overwrite errno.
		int error = errno;
		if (LookAgain())
			return Set(name, type, value, typeRecordMayExist);
		// Refused where the file system was thought to take them: kept from now on.
		if (error != ENOTSUP && error != ENOSYS && error != EROFS)
			return error == EPERM ? B_UNSUPPORTED : StatusFromErrno(error);
		// A read-only file system may still support attributes, so EROFS is not noted as lacking
		// them.
		if (error != EROFS)
			KeptAttributes::NoteUnsupported(place.st, place.mount);
		status_t status = Keep(keep);
		return status == B_UNSUPPORTED ? StatusFromErrno(error) : status;
	}
	// What the file holds itself needs keeping no more.
	std::string own;
	type_code ownType = 0;
	// With "b" kept over the file's own "a", setting "a" with the same type only forgets the kept
	// entry; the file is not written.
	if (FileGet(name, &own) == B_OK && own == value && FileGetType(name, &ownType) == B_OK
		&& ownType == type)
		return KeptOf(name) ? Unkeep(name) : B_OK;
	// Passes true whatever the caller said. Probe() answers from the merged list, where a kept
	// string hides the file's own type record, so a record can exist on the file that the caller
	// was told is absent.
	if (FileSet(name, type, value, true) == 0)
		return KeptOf(name) ? Unkeep(name) : B_OK;
	int error = errno;
	if (!KeptAttributes::IsRefusal(error))
		return StatusFromErrno(error);
	status_t status = Keep(keep);
	return status == B_UNSUPPORTED ? (error == EPERM ? B_UNSUPPORTED : StatusFromErrno(error))
								   : status;
}

status_t AttrStore::Remove(const char* name) const
{
	ReadCache::WriteMark mark(ReadCache::WriteMark::Of::kAttributes);
	Place& place = Where();
	if (place.takes) {
		if (FileRemove(name) == 0)
			return B_OK;
		int error = errno;
		if (LookAgain())
			return Remove(name);
		return NoAttribute(error) ? B_ENTRY_NOT_FOUND : StatusFromErrno(error);
	}
	const KeptValue* kept = KeptOf(name);
	std::string own;
	bool fileHolds = FileGet(name, &own) == B_OK;
	// A kept entry decides alone when there is one: with present false the attribute is already
	// removed for readers, even if the file holds a value.
	if (!(kept ? kept->present : fileHolds))
		return B_ENTRY_NOT_FOUND;
	// Past the check above, this means the kept entry is the one that made the attribute visible,
	// so forgetting it is enough.
	if (!fileHolds)
		return Unkeep(name);
	if (FileRemove(name) == 0)
		return kept ? Unkeep(name) : B_OK;
	int error = errno;
	if (!KeptAttributes::IsRefusal(error))
		return StatusFromErrno(error);
	// The file keeps its own value; the store hides it.
	status_t status = Keep(KeptValue{name, B_STRING_TYPE, std::string(), false});
	return status == B_UNSUPPORTED ? StatusFromErrno(error) : status;
}

status_t AttrStore::RawList(std::string* list) const
{
	Place& place = Where();
	if (place.keptStatus != B_OK)
		return place.keptStatus;
	status_t status = FileRawList(list);
	if (status != B_OK || place.takes || place.kept.empty())
		return status;
	std::vector<std::string> keys;
	for (size_t start = 0; start < list->size();) {
		size_t end = list->find('\0', start);
		if (end == std::string::npos)
			end = list->size();
		keys.push_back(list->substr(start, end - start));
		start = end + 1;
	}
	// Both of the file's keys for a kept name are dropped, so that its type record cannot pair
	// with the kept value. If the file lists user.a and user.bekit.type.a and "a" is kept as a
	// string, only user.a remains, moved to the end.
	for (const KeptValue& kept : place.kept) {
		std::string valueKey = ValueKey(kept.name.c_str());
		std::string typeKey = TypeKey(kept.name.c_str());
		std::erase_if(keys,
			[&](const std::string& key) { return key == valueKey || key == typeKey; });
		if (!kept.present)
			continue;
		keys.push_back(valueKey);
		if (kept.type != B_STRING_TYPE)
			keys.push_back(typeKey);
	}
	list->clear();
	for (const std::string& key : keys) {
		*list += key;
		*list += '\0';
	}
	return B_OK;
}

status_t AttrStore::Probe(const char* name, bool* valueExists, bool* typeRecordExists) const
{
	std::string list;
	status_t status = RawList(&list);
	if (status != B_OK)
		return status;
	// A NUL on both sides of every name makes the searches match whole keys: looking for user.a
	// does not find user.ab.
	list.insert(list.begin(), '\0');
	if (list.back() != '\0')
		list.push_back('\0');
	*valueExists = list.find('\0' + ValueKey(name) + '\0') != std::string::npos;
	*typeRecordExists = list.find('\0' + TypeKey(name) + '\0') != std::string::npos;
	return B_OK;
}

status_t AttrStore::List(std::vector<std::string>* names) const
{
	std::string raw;
	status_t status = RawList(&raw);
	if (status != B_OK)
		return status;
	names->clear();
	size_t start = 0;
	while (start < raw.size()) {
		size_t end = raw.find('\0', start);
		if (end == std::string::npos)
			end = raw.size();
		std::string key = raw.substr(start, end - start);
		start = end + 1;
		// The list can hold keys from other namespaces, such as security.selinux; only those under
		// "user." are attributes here, and the 5-byte prefix is cut off.
		if (key.compare(0, 5, "user.") != 0)
			continue;
		if (key.compare(5, sizeof kTypePrefix - 1, kTypePrefix) == 0)
			continue;
		names->push_back(key.substr(5));
	}
	return B_OK;
}

status_t AttrStore::Take(const char* name, Snapshot* snapshot) const
{
	snapshot->exists = false;
	status_t status = Get(name, &snapshot->value);
	// A missing attribute is a valid state to record: exists stays false and Restore() then
	// removes whatever was set since.
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	if (status != B_OK)
		return status;
	snapshot->exists = true;
	return GetType(name, &snapshot->type);
}

void AttrStore::Restore(const char* name, const Snapshot& snapshot) const
{
	// Set() runs with its default of clearing type records, so putting back a string also drops a
	// record the failed update left. Failures here are not reported to the caller.
	if (snapshot.exists)
		Set(name, snapshot.type, snapshot.value);
	else
		Remove(name);
}

}  // namespace bekit
