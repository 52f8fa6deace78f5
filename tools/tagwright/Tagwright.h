// One tagwright run: collect the files, read each one's tags, write its attributes,
// report progress, problems and the totals.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include <unordered_map>

#include "AttributeWriter.h"
#include "DirectoryRefs.h"
#include "IndexBatch.h"
#include "ReadAhead.h"

class Tagwright {
public:
	struct Options {
		bool recursive = false;
		bool dryRun = false;
		bool quiet = false;
		bool progress = false;  // draw the progress line on err
		enum class Watch { None, Add, Remove } watch = Watch::None;  // --watch, --unwatch
		bool force = false;  // read every file, whatever its stamp says
		std::vector<std::string> paths;
		// Canonical trees every file written must lie in (the keeper's watched trees).
		std::vector<std::string> within;
	};

	struct Totals {
		int tagged = 0;     // attributes written (or, dry, to be written)
		int unchanged = 0;  // attributes already right
		int spared = 0;     // of those, not opened: their stamp still matched
		int notAudio = 0;   // skipped, not touched
		int failed = 0;     // named on err with the reason
		// Of the tagged, those whose values went to the user's index, by the reason the
		// files refused them (BNode::bekit_KeptReason).
		std::map<status_t, int> kept;
		int byHand = 0;  // values set by a person or program since, kept (TagDigests.h)
	};

	// out gets the summary and, dry, what would be written; err gets problems and progress.
	Tagwright(const Options& options, FILE* out, FILE* err);

	// Answers the exit status: 0, or 1 when any file failed.
	int Run();
	const Totals& Result() const { return fTotals; }

	// Parses the command line; answers false (and sets error) for bad arguments.
	static bool ParseArguments(int argc, char** argv, Options& options, std::string& error);
	static const char* Usage();

private:
	struct Pending;
	using PendingFiles = std::deque<std::unique_ptr<Pending>>;

	// Reports one file whose writing has finished, in the files' order, and hands its index
	// entries to the batch. later: the files after it, some perhaps still being written.
	void Complete(Pending& file, class IndexBatch& batch, class ProgressLine& line,
		PendingFiles& later, class WriterPool& writers);
	void Replay(const std::vector<IndexBatch::File>& files, const std::string& failedPath,
		class ProgressLine& line);
	void Say(class ProgressLine& line, FILE* stream, const std::string& text);
	// The file the walk checked at path, which every write there must reach.
	const AttributeWriter::Expected* ExpectedAt(const std::string& path) const;

	Options fOptions;
	FILE* fOut;
	FILE* fErr;
	Totals fTotals;
	DirectoryRefs fRefs;
	std::unordered_map<std::string, AttributeWriter::Expected> fExpected;
	class StampKeeper* fStamps = nullptr;  // during Run, outside a dry run
};
