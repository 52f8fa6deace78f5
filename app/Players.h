// The players the window offers, in menu order (the index is the window's `player` and
// what the settings file keeps), with what a playlist for each is called and typed. A
// player without a playlist kind takes no playlists: the Playlist button is off for it.
#pragma once

#include <cstring>

#include <SupportDefs.h>

struct Player {
	const char* label;
	uint32 command;
	const char* signature;
	// The playlist's file name before any counter, and its MIME type; null: none.
	const char* playlistName;
	const char* playlistType;
};

inline constexpr Player kPlayers[] = {
	{"CL-Amp", 'clmp', "application/x-vnd.ClaesL-CLAmp", "CL-Amp playlist",
		"text/x-cl-amp-playlist"},
	{"MediaPlayer", 'mdpl', "application/x-vnd.Be.MediaPlayer", nullptr, nullptr},
	{"SoundPlay", 'sdpl', "application/x-vnd.marcone-soundplay", "SoundPlay playlist",
		"text/x-soundplay-playlist"},
	{"SoundRecorder", 'sdrc', "application/x-vnd.Be-SoundRecorder", nullptr, nullptr},
};
inline constexpr int32 kPlayerCount = int32(sizeof kPlayers / sizeof kPlayers[0]);

// The player whose menu item sends `command`, or -1.
inline int32 PlayerForCommand(uint32 command)
{
	for (int32 i = 0; i < kPlayerCount; i++) {
		if (kPlayers[i].command == command)
			return i;
	}
	return -1;
}

// The player with that signature, or null.
inline const Player* PlayerForSignature(const char* signature)
{
	for (const Player& player : kPlayers) {
		if (strcmp(player.signature, signature) == 0)
			return &player;
	}
	return nullptr;
}
