#include "SortedGenres.h"

// Laid out by hand as a table.
// clang-format off
const char* const sorted_genres[kSortedGenreCount] = {
	// 0
	"A Cappella", "Acid", "Acid Jazz", "Acid Punk", "Acoustic",
	"Alt. Rock", "Alternative", "Ambient", "Anime", "Avantgarde",
	// 10
	"Ballad", "Bass", "Beat", "Bebob", "Big Band",
	"Black Metal", "Bluegrass", "Blues", "Booty Bass", "BritPop",
	// 20
	"Cabaret", "Celtic", "Chamber Music", "Chanson", "Chorus",
	"Christian Gangsta", "Christian Rap", "Christian Rock", "Classic Rock", "Classical",
	// 30
	"Club", "Club-House", "Comedy", "Contemporary Christian", "Country",
	"Crossover", "Cult", "Dance", "Dance Hall", "Darkwave",
	// 40
	"Death Metal", "Disco", "Dream", "Drum & Bass", "Drum Solo",
	"Duet", "Easy Listening", "Electronic", "Ethnic", "Euro-House",
	// 50
	"Euro-Techno", "Eurodance", "Fast-Fusion", "Folk", "Folk-Rock",
	"Folklore", "Freestyle", "Funk", "Fusion", "Game",
	// 60
	"Gangsta Rap", "Goa", "Gospel", "Gothic", "Gothic Rock",
	"Grunge", "Hard Rock", "Hardcore", "Heavy Metal", "Hip-Hop",
	// 70
	"House", "Humour", "Indie", "Industrial", "Instrumental Pop",
	"Instrumental Rock", "Instrumental", "JPop", "Jazz", "Jazz+Funk",
	// 80
	"Jungle", "Latin", "Lo-Fi", "Meditative", "Merengue",
	"Metal", "Musical", "National Folk", "Native American", "Negerpunk",
	// 90
	"New Age", "New Wave", "Noise", "Oldies", "Opera",
	"Other", "Polka", "Polsk Punk", "Pop", "Pop-Folk",
	// 100
	"Pop-Funk", "Porn Groove", "Power Ballad", "Pranks", "Primus",
	"Progressive Rock", "Psychedelic", "Psychedelic Rock", "Punk", "Punk Rock",
	// 110
	"R&B", "Rap", "Rave", "Reggae", "Retro",
	"Revival", "Rhythmic Soul", "Rock", "Rock & Roll", "Salsa",
	// 120
	"Samba", "Satire", "Showtunes", "Ska", "Slow Jam",
	"Slow Rock", "Sonata", "Soul", "Sound Clip", "Soundtrack",
	// 130
	"Southern Rock", "Space", "Speech", "Swing", "Symphonic Rock",
	"Symphony", "Synthpop", "Tango", "Techno", "Techno-Industrial",
	// 140
	"Terror", "Thrash Metal", "Top 40", "Trailer", "Trance",
	"Tribal", "Trip-Hop", "Vocal",
};
// clang-format on
