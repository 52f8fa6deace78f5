/*
 * Converts between host paths and stored keys: under the root "/vol", "/vol/a" is stored as "a",
 * while "/other/a" is stored whole.
 */
#include "StoredPaths.h"

#include "HostPaths.h"

namespace bekit {

std::string StoredPaths::Key(const std::string& path) const
{
	if (path == fRoot)
		return ".";
	// This root already ends in the slash: skipping size + 1 bytes would turn "/ab" into "b".
	if (fRoot == "/")
		return path.substr(1);
	if (PathIsWithin(path, fRoot))
		return path.substr(fRoot.size() + 1);
	return path;
}

std::string StoredPaths::Absolute(const std::string& key) const
{
	std::string path;
	AbsoluteInto(key.data(), key.size(), &path);
	return path;
}

void StoredPaths::AbsoluteInto(const char* key, size_t size, std::string* path) const
{
	if (size == 1 && key[0] == '.') {
		*path = fRoot;
		return;
	}
	if (size > 0 && key[0] == '/') {
		path->assign(key, size);
		return;
	}
	if (fRoot == "/")
		path->assign("/");
	else {
		path->assign(fRoot);
		path->push_back('/');
	}
	path->append(key, size);
}

}  // namespace bekit
