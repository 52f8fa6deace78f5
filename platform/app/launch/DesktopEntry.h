// One application desktop entry, as the roster sees it: the file, its X-Bekit-Signature, whether
// it is a kit application (X-Bekit-Kit-App=true), the types it declares (MimeType=).
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _GKeyFile GKeyFile;
typedef struct _GDesktopAppInfo GDesktopAppInfo;

namespace bekit {

class DesktopEntry {
public:
	// Null when the file is not a launchable application entry (not a desktop file, no Exec,
	// Type other than Application, Hidden=true).
	// `besideProgram`: it comes from the directory beside the running executable rather than
	// from the XDG data directories.
	static std::unique_ptr<DesktopEntry> Load(const std::string& path, const std::string& id,
		bool besideProgram = false);
	~DesktopEntry();
	DesktopEntry(const DesktopEntry&) = delete;
	DesktopEntry& operator=(const DesktopEntry&) = delete;

	const std::string& Path() const { return fPath; }
	const std::string& Id() const { return fId; }
	const std::string& Signature() const { return fSignature; }
	bool IsKitApp() const { return fKitApp; }
	bool IsBesideProgram() const { return fBesideProgram; }
	// A kit application or an entry bound to a signature.
	bool KnowsBekit() const { return fKitApp || !fSignature.empty(); }
	// Exact type (ASCII case-insensitive), or a declared "major/*".
	bool DeclaresType(const char* type) const;

	// A launchable GIO application for this entry (the caller unrefs it), or null when its
	// program cannot be found. A kit application's program is looked up first beside the
	// running executable and in <its directory>/../bin, then on $PATH; GIO checks host
	// programs on $PATH itself.
	GDesktopAppInfo* CreateAppInfo() const;

private:
	DesktopEntry() = default;

	std::string fPath;
	std::string fId;
	std::string fSignature;
	bool fKitApp = false;
	bool fBesideProgram = false;
	std::vector<std::string> fTypes;
	GKeyFile* fKeys = nullptr;
};

}  // namespace bekit
