#include "StoredPaths.h"

#include <HostPaths.h>

namespace bekit {

std::string StoredPaths::Key(const std::string& path) const
{
	if (path == fRoot)
		return ".";
	if (fRoot == "/")
		return path.substr(1);
	if (PathIsWithin(path, fRoot))
		return path.substr(fRoot.size() + 1);
	return path;
}

std::string StoredPaths::Absolute(const std::string& key) const
{
	if (key == ".")
		return fRoot;
	if (!key.empty() && key[0] == '/')
		return key;
	return fRoot == "/" ? "/" + key : fRoot + "/" + key;
}

}  // namespace bekit
