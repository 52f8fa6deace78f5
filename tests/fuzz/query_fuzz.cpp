// Fuzzes queries end to end: the text goes through BQuery::SetPredicate, Fetch and
// GetNextRef on a small volume with a real SQLite index, set up once, and what comes back
// is compared with the predicate evaluated on every file of the volume directly. A plan
// that narrows the index scan wrongly (a prefix range, a bound, the cursor between
// batches, a branch of an "||") loses files silently; this finds that. Also checked: each
// file comes once, a text that does not parse is refused by SetPredicate, Fetch answers
// B_BAD_INDEX exactly when a branch of an "||" names no indexed attribute, and a single
// comparison on a string index answers in the index's order (value bytes, then path).
#include <Entry.h>
#include <Errors.h>
#include <Node.h>
#include <Path.h>
#include <Query.h>
#include <Volume.h>
#include <fs_index.h>
#include <fs_info.h>

#include "Predicate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TempHome.h"

namespace {

void Check(bool condition, const char* what, const std::string& detail = std::string())
{
	if (!condition) {
		fprintf(stderr, "query_fuzz: %s %s\n", what, detail.c_str());
		abort();
	}
}

struct Index {
	const char* name;
	type_code type;
};

const Index kIndexes[] = {
	{"Audio:Genre", B_STRING_TYPE},
	{"Audio:Artist", B_STRING_TYPE},
	{"Audio:Year", B_INT32_TYPE},
	{"Audio:Rating", B_DOUBLE_TYPE},
};

std::string Z(const std::string& text)
{
	return text + std::string(1, '\0');
}

// Genres on the boundaries a plan must get right: shared prefixes, bytes 0x7f..0xff (a
// prefix ending in 0xff has no upper bound), pattern characters as plain bytes, empty,
// without and with a zero byte inside. Eleven "Rock" files cross the first batch (8).
const std::vector<std::string> kGenres = {
	Z("Rock"),
	Z("Rock"),
	Z("rock"),
	Z("Rock and Roll"),
	Z("Ro*ck"),
	Z(""),
	Z("Jazz"),
	Z("J[a]zz"),
	Z("\xff\xfe"),
	Z("\xff"),
	Z("Pop?"),
	Z("Ro\\ck"),
	std::string("Ro\0ck\0", 6),
	"Blues",
	Z("\xc3\x89lectro"),
	Z("Rock"),
	Z("Roc"),
	Z("Rocl"),
	Z("Rock"),
	Z("Rock"),
	Z("Rock"),
	Z("Rock"),
	Z("\x7f"),
	Z("Rock"),
	Z("Rock"),
	Z("Rock"),
	Z("Rock"),
	Z("R"),
};
const std::vector<std::string> kArtists = {Z("A"), Z("B b"), Z("a"), Z("\"q'"), Z("Zz"), Z("")};
const int32 kYears[] = {1999, 2004, -1, 0, 2147483647, -2147483647 - 1, 2004, 1};
const double kRatings[] = {0.5, -0.0, 3, 1e300, -7.25, NAN, 2};

struct File {
	std::string path;
	std::map<std::string, bekit::Predicate::Attribute> attributes;
};

class Library {
public:
	Library()
	{
		fHome.WriteFile("home/.config/bekit/volumes", fHome.Home() + "\n");
		std::string lib = fHome.MakeDir("home/lib");
		fHome.MakeDir("home/lib/sub dir");
		dev_t device = dev_for_path(lib.c_str());
		for (const Index& index : kIndexes)
			Check(fs_create_index(device, index.name, index.type, 0) == B_OK, "index", index.name);
		for (size_t i = 0; i < kGenres.size() + 4; i++) {
			char name[64];
			snprintf(name, sizeof name, "%s%s%02zu", i % 5 == 4 ? "sub dir/" : "",
				i % 2 ? "t" : "T", i);
			File file;
			file.path = lib + "/" + name;
			fHome.WriteFile(file.path.substr(fHome.Root().size() + 1), "x");
			BNode node(file.path.c_str());
			Check(node.InitCheck() == B_OK, "node", file.path);
			auto put = [&](const char* attribute, type_code type, const std::string& bytes) {
				Check(node.WriteAttr(attribute, type, 0, bytes.data(), bytes.size())
						== ssize_t(bytes.size()),
					"write", attribute);
				file.attributes[attribute] = {true, type, bytes};
			};
			if (i < kGenres.size())
				put("Audio:Genre", i == 14 ? B_MIME_STRING_TYPE : B_STRING_TYPE, kGenres[i]);
			if (i % 3 != 1)
				put("Audio:Artist", B_STRING_TYPE, kArtists[i % 6]);
			if (i % 4 != 2) {
				int32 year = kYears[i % 8];
				put("Audio:Year", B_INT32_TYPE, std::string(reinterpret_cast<char*>(&year), 4));
			}
			if (i % 3 != 0) {
				double rating = kRatings[i % 7];
				put("Audio:Rating", B_DOUBLE_TYPE,
					std::string(reinterpret_cast<char*>(&rating), 8));
			}
			// Not indexed: only narrowed by an indexed comparison beside it.
			if (i % 2 == 0)
				put("Audio:Title", B_STRING_TYPE, Z(i % 4 ? "Song" : "Rock"));
			if (i % 5 == 1) {
				int32 track = int32(i);
				put("Audio:Track", B_INT32_TYPE, std::string(reinterpret_cast<char*>(&track), 4));
			}
			fFiles.push_back(file);
		}
		fVolume.SetTo(device);
		Check(fVolume.KnowsQuery(), "the volume has no index");
	}

	const std::vector<File>& Files() const { return fFiles; }
	const BVolume& Volume() const { return fVolume; }

private:
	TempHome fHome;
	std::vector<File> fFiles;
	BVolume fVolume;
};

bool IsIndexed(const std::string& attribute, type_code* type = nullptr)
{
	for (const Index& index : kIndexes) {
		if (attribute == index.name) {
			if (type)
				*type = index.type;
			return true;
		}
	}
	return false;
}

// Whether the index can answer the tree: an "&&" needs one indexed side, an "||" both.
bool Answerable(const bekit::PredicateNode* node)
{
	switch (node->kind) {
		case bekit::PredicateNode::And:
			return Answerable(node->left.get()) || Answerable(node->right.get());
		case bekit::PredicateNode::Or:
			return Answerable(node->left.get()) && Answerable(node->right.get());
		case bekit::PredicateNode::Compare: return IsIndexed(node->attribute);
	}
	return false;
}

bool ComparesANumberIndex(const bekit::PredicateNode* node)
{
	if (node == nullptr)
		return false;
	type_code type = 0;
	if (node->kind == bekit::PredicateNode::Compare)
		return IsIndexed(node->attribute, &type) && type != B_STRING_TYPE;
	return ComparesANumberIndex(node->left.get()) || ComparesANumberIndex(node->right.get());
}

}  // namespace

int QueryFuzzOne(const uint8_t* data, size_t size)
{
	static Library library;
	std::string text(reinterpret_cast<const char*>(data),
		strnlen(reinterpret_cast<const char*>(data), size));

	bekit::Predicate predicate;
	status_t parsed = predicate.Parse(text.c_str());
	BQuery query;
	Check(query.SetVolume(&library.Volume()) == B_OK, "volume");
	status_t set = query.SetPredicate(text.c_str());
	Check((parsed == B_OK) == (set == B_OK), "SetPredicate and the parser disagree");
	if (set != B_OK) {
		Check(query.Fetch() != B_OK, "an unparsed predicate fetched");
		return 0;
	}
	const bekit::PredicateNode* root = predicate.Root();

	std::vector<std::string> expected;
	for (const File& file : library.Files()) {
		static const bekit::Predicate::Attribute kAbsent;
		bool match = bekit::Predicate::Evaluate(root,
			[&](const std::string& name) -> const bekit::Predicate::Attribute& {
				auto found = file.attributes.find(name);
				return found == file.attributes.end() ? kAbsent : found->second;
			});
		if (match)
			expected.push_back(file.path);
	}

	status_t fetched = query.Fetch();
	if (fetched == B_BAD_INDEX) {
		Check(!Answerable(root), "an answerable predicate was refused", text);
		return 0;
	}
	if (fetched == B_BAD_VALUE) {
		Check(ComparesANumberIndex(root), "refused without a number index in it", text);
		return 0;
	}
	Check(fetched == B_OK, "fetch failed", text);
	Check(Answerable(root), "a predicate the index cannot answer fetched", text);

	std::vector<std::string> found;
	entry_ref ref;
	status_t status;
	while ((status = query.GetNextRef(&ref)) == B_OK) {
		found.push_back(query.bekit_LastPath());
		BPath path(&ref);
		Check(path.InitCheck() == B_OK && found.back() == path.Path(),
			"the reference is not the path", found.back());
		Check(found.size() <= library.Files().size(), "more hits than files");
	}
	Check(status == B_ENTRY_NOT_FOUND, "the query ended with an error", text);
	Check(std::set<std::string>(found.begin(), found.end()).size() == found.size(),
		"a file came twice", text);
	std::set<std::string> got(found.begin(), found.end());
	std::set<std::string> want(expected.begin(), expected.end());
	if (got != want) {
		for (const std::string& path : want)
			if (!got.count(path))
				fprintf(stderr, "missing: %s\n", path.c_str());
		for (const std::string& path : got)
			if (!want.count(path))
				fprintf(stderr, "extra: %s\n", path.c_str());
		Check(false, "the query and the files disagree", text);
	}

	type_code type = 0;
	if (root->kind == bekit::PredicateNode::Compare && IsIndexed(root->attribute, &type)
		&& type == B_STRING_TYPE) {
		std::map<std::string, const File*> byPath;
		for (const File& file : library.Files())
			byPath[file.path] = &file;
		auto key = [&](const std::string& path) {
			std::string value = byPath[path]->attributes.at(root->attribute).value;
			if (!value.empty() && value.back() == '\0')
				value.pop_back();
			return std::make_pair(value, path);
		};
		for (size_t i = 1; i < found.size(); i++)
			Check(key(found[i - 1]) < key(found[i]), "hits out of the index's order", text);
	}
	return 0;
}

#ifndef BEKIT_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	return QueryFuzzOne(data, size);
}
#endif
