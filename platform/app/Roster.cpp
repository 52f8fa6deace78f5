#include "Roster.h"

namespace {
const BRoster gRoster;
}

const BRoster* be_roster = &gRoster;

status_t BRoster::Launch(const char*, BMessage*, team_id*) const { return B_LAUNCH_FAILED_APP_NOT_FOUND; }

status_t BRoster::Launch(const char*, int, const char* const*, team_id*) const
{
	return B_LAUNCH_FAILED_APP_NOT_FOUND;
}

status_t BRoster::Launch(const entry_ref*, const BMessage*, team_id*) const
{
	return B_LAUNCH_FAILED_NO_PREFERRED_APP;
}

status_t BRoster::FindApp(const char*, entry_ref*) const { return B_LAUNCH_FAILED_APP_NOT_FOUND; }
