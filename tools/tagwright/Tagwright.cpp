#include "Tagwright.h"

#include <algorithm>
#include <climits>

#include <Errors.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "AttributeWriter.h"
#include "OutputText.h"
#include "FileCollector.h"
#include "IndexBatch.h"
#include "IndexKeeper.h"
#include "ProgressLine.h"
#include "RowCheck.h"
#include "RunIntents.h"
#include "StampKeeper.h"
#include "TagReader.h"
#include "TrackAttributes.h"
#include "WriterPool.h"

#include <deque>
#include <memory>

Tagwright::Tagwright(const Options& options, FILE* out, FILE* err)
	: fOptions(options), fOut(out), fErr(err)
{}

const char* Tagwright::Usage()
{
	return "usage: tagwright [-r] [-n] [-q] [-f] PATH...\n"
		   "       tagwright --watch DIR... | --unwatch DIR...";
}

bool Tagwright::ParseArguments(int argc, char** argv, Options& options, std::string& error)
{
	options = Options();
	bool flagsDone = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (!flagsDone && arg == "--") {
			flagsDone = true;
		} else if (!flagsDone && (arg == "--watch" || arg == "--unwatch")) {
			options.watch = arg == "--watch" ? Options::Watch::Add : Options::Watch::Remove;
		} else if (!flagsDone && arg.size() > 1 && arg[0] == '-') {
			for (size_t k = 1; k < arg.size(); k++) {
				switch (arg[k]) {
					case 'r': options.recursive = true; break;
					case 'n': options.dryRun = true; break;
					case 'q': options.quiet = true; break;
					case 'f': options.force = true; break;
					default: error = std::string("unknown option -") + arg[k]; return false;
				}
			}
		} else {
			options.paths.push_back(arg);
		}
	}
	if (options.paths.empty()) {
		error = "no PATH given";
		return false;
	}
	return true;
}

void Tagwright::Say(ProgressLine& line, FILE* stream, const std::string& text)
{
	line.Clear();
	fprintf(stream, "%s\n", text.c_str());
	fflush(stream);
}

const AttributeWriter::Expected* Tagwright::ExpectedAt(const std::string& path) const
{
	auto found = fExpected.find(path);
	return found == fExpected.end() ? nullptr : &found->second;
}

void Tagwright::Replay(const std::vector<IndexBatch::File>& files, const std::string& failedPath,
	ProgressLine& line)
{
	for (const IndexBatch::File& file : files) {
		std::vector<std::string> changed;
		std::string error;
		AttributeWriter::Result result = AttributeWriter::Apply(file.path, nullptr, file.values,
			AttributeWriter::Mode{.force = true}, changed, error, ExpectedAt(file.path));
		// The file whose failure caused the replay has been reported and counted already.
		if (result == AttributeWriter::kFailed && fStamps)
			fStamps->Forget(file.path);
		if (result == AttributeWriter::kFailed && file.path != failedPath) {
			fTotals.tagged--;
			fTotals.failed++;
			Say(line, fErr, "tagwright: " + OutputText::Escape(file.path) + ": " + error);
		}
	}
}

// One file on its way: read ahead, possibly being written on a writer thread, reported when
// every file before it has been.
struct Tagwright::Pending {
	std::string path;
	std::string key;        // its canonical path, empty when reached through a link
	bekit::FileStamp seen;  // as the walk saw it, before it was read
	ReadAhead::Item read;
	std::vector<AttributeValue> values;
	std::vector<std::string> warnings;  // lines for err, said before the file's result
	bool write = false;                 // it goes to AttributeWriter
	bool force = false;
	bool batched = false;  // its index entries belong to the open batch
	bool redo = false;     // that batch failed after it was written
	entry_ref ref;
	bool byRef = false;
	AttributeWriter::Result result = AttributeWriter::kUnchanged;
	status_t keptWhy = B_OK;
	std::vector<std::string> byHand;  // values set by hand, kept
	std::vector<std::string> changed;
	std::string error;
	WriterPool::Task task;
};

void Tagwright::Complete(Pending& file, IndexBatch& batch, ProgressLine& line, PendingFiles& later,
	WriterPool& writers)
{
	for (const std::string& warning : file.warnings)
		Say(line, fErr, warning);
	switch (file.read.result) {
		case TagReader::kNotAudio: fTotals.notAudio++; return;
		case TagReader::kFailed:
			fTotals.failed++;
			Say(line, fErr,
				"tagwright: " + OutputText::Escape(file.path)
					+ ": cannot read: " + OutputText::Escape(file.read.error));
			return;
		case TagReader::kAudio: break;
	}
	if (!file.byHand.empty()) {
		// Kept as they are: neither a replay, nor the check of the rows, writes them.
		fTotals.byHand += static_cast<int>(file.byHand.size());
		std::erase_if(file.values, [&](const AttributeValue& value) {
			return std::find(file.byHand.begin(), file.byHand.end(), value.name)
				!= file.byHand.end();
		});
	}
	if (file.redo) {
		// Its index entries went with a batch that another file's failure rolled back.
		file.result = AttributeWriter::Apply(file.path, nullptr, file.values,
			AttributeWriter::Mode{.force = true}, file.changed, file.error, ExpectedAt(file.path));
	}
	if (file.result == AttributeWriter::kUnchanged && fStamps) {
		// Right attributes are not enough: their rows must be in the index too.
		std::string key = file.key;
		if (key.empty()) {
			char resolved[PATH_MAX];
			key = realpath(file.path.c_str(), resolved) ? resolved : file.path;
		}
		if (!RowCheck::Agrees(key, file.values))
			file.result = AttributeWriter::Apply(file.path, nullptr, file.values,
				AttributeWriter::Mode{.force = true}, file.changed, file.error,
				ExpectedAt(file.path));
	}
	switch (file.result) {
		case AttributeWriter::kFailed:
			fTotals.failed++;
			Say(line, fErr,
				"tagwright: " + OutputText::Escape(file.path) + ": "
					+ OutputText::Escape(file.error));
			if (fStamps)
				fStamps->Forget(file.path);
			break;
		case AttributeWriter::kUnchanged:
			fTotals.unchanged++;
			if (fStamps)
				fStamps->Read(file.path, file.key, file.seen);
			return;
		case AttributeWriter::kWritten:
			fTotals.tagged++;
			if (file.keptWhy != B_OK)
				fTotals.kept[file.keptWhy]++;
			if (fStamps)
				fStamps->Written(file.path, file.key);
			break;
	}
	bool failed = file.result == AttributeWriter::kFailed;
	if (!fOptions.dryRun) {
		if (!file.batched || file.redo)
			return;
		if (failed) {
			// The files after it in the batch may have been written meanwhile, into the
			// transaction the failure ended: they are written again when their turn comes.
			for (auto& next : later) {
				if (next->write)
					writers.Wait(&next->task);
			}
			for (auto& next : later) {
				if (next->batched && next->write && next->result == AttributeWriter::kWritten)
					next->redo = true;
			}
		}
		std::vector<IndexBatch::File> replay;
		batch.Done({file.path, file.values}, failed, replay);
		Replay(replay, failed ? file.path : std::string(), line);
		return;
	}
	if (failed)
		return;
	std::string text = OutputText::Escape(file.path);
	const TrackInfo& info = file.read.info;
	for (const AttributeValue& value : file.values) {
		bool differs = false;
		for (const std::string& name : file.changed)
			differs = differs || name == value.name;
		if (!differs)
			continue;
		text += "\n  " + value.name + " = " + OutputText::Escape(TrackAttributes::Describe(value));
		if (value.name == TrackAttributes::kGenre && info.genres.size() > 1) {
			text += "  (not written:";
			for (size_t i = 1; i < info.genres.size(); i++)
				text +=
					std::string(i > 1 ? ", \"" : " \"") + OutputText::Escape(info.genres[i]) + "\"";
			text += ")";
		}
	}
	Say(line, fOut, text);
}

// Why the files refused their attributes, in the words of the summary.
static const char* KeptReason(status_t why)
{
	switch (why) {
		case B_READ_ONLY_DEVICE: return "read-only file system";
		case B_PERMISSION_DENIED: return "the files belong to another user";
		case B_UNSUPPORTED: return "the file system has no user attributes";
		default: return bekit_status_description(why);
	}
}

int Tagwright::Run()
{
	fTotals = Totals();
	std::vector<FileCollector::Problem> problems;
	StampKeeper stamps(fOptions.paths, !fOptions.force && !fOptions.dryRun, !fOptions.dryRun);
	std::vector<FileCollector::Seen> seen;
	std::vector<std::string> listed = FileCollector::Collect(fOptions.paths, fOptions.recursive,
		problems, &seen, fOptions.within);
	fExpected.clear();
	for (const FileCollector::Problem& problem : problems) {
		fTotals.failed++;
		std::string text = "tagwright: " + OutputText::Escape(problem.path) + ": "
			+ OutputText::Escape(problem.reason) + "\n";
		fwrite(text.data(), 1, text.size(), fErr);
	}
	// A file whose stamp still matches is unchanged, attributes and rows: it is not opened.
	std::vector<std::string> files;
	std::vector<std::string> keys;
	std::vector<bekit::FileStamp> looks;
	std::string key;
	for (size_t i = 0; i < listed.size(); i++) {
		stamps.KeyOf(listed[i], seen[i], &key);
		if (stamps.Spares(key, seen[i])) {
			fTotals.unchanged++;
			fTotals.spared++;
			continue;
		}
		// Only a file that is opened needs what its writes must reach.
		fExpected[listed[i]] =
			AttributeWriter::Expected{seen[i].device, ino_t(seen[i].look.inode), seen[i].direct};
		files.push_back(listed[i]);
		keys.push_back(key);
		looks.push_back(seen[i].look);
	}
	fStamps = fOptions.dryRun ? nullptr : &stamps;
	RunIntents intents(fOptions.paths, fOptions.recursive);

	ProgressLine line(fErr, fOptions.progress && !fOptions.quiet, listed.size());
	// Warnings about a volume belong to the file that met it, said in that file's turn.
	std::vector<std::string>* warningsOfFile = nullptr;
	IndexKeeper indexes(
		[&](const std::string& text) { warningsOfFile->push_back("tagwright: warning: " + text); });
	{
		IndexBatch batch(fOptions.dryRun ? nullptr : &intents);
		ReadAhead reader(files, ReadAhead::DefaultThreads());
		WriterPool writers(files.empty() ? 0 : WriterPool::DefaultThreads());
		PendingFiles pending;  // between reading and reporting, oldest first
		size_t reported = listed.size() - files.size();
		line.Update(reported);
		auto reportOldest = [&] {
			std::unique_ptr<Pending> file = std::move(pending.front());
			if (file->write)
				writers.Wait(&file->task);
			pending.pop_front();
			Complete(*file, batch, line, pending, writers);
			line.Update(++reported);
			if (reported % 16 == 0)
				batch.Flush();
		};
		// Enough files in flight to keep the writers busy while one waits for the disk.
		const size_t kInFlight = 32;
		for (size_t i = 0; i < files.size(); i++) {
			auto file = std::make_unique<Pending>();
			file->path = files[i];
			file->key = keys[i];
			file->seen = looks[i];
			file->read = reader.Take(i);
			if (file->read.result == TagReader::kAudio) {
				std::vector<std::string> warnings;
				file->values = TrackAttributes::From(file->read.info, warnings);
				for (const std::string& warning : warnings)
					file->warnings.push_back("tagwright: " + OutputText::Escape(file->path)
						+ ": warning: " + OutputText::Escape(warning));
				if (!fOptions.dryRun) {
					dev_t device = 0;
					warningsOfFile = &file->warnings;
					file->force = indexes.Prepare(file->path, &device);
					warningsOfFile = nullptr;
					if (static_cast<status_t>(device) >= 0) {
						std::vector<IndexBatch::File> replay;
						if (!batch.Joins(device)) {
							// The batch ends: every file of it is reported (and its
							// entries are in it) before it is committed.
							while (!pending.empty())
								reportOldest();
						}
						batch.Enter(device, replay);
						Replay(replay, std::string(), line);
						file->batched = true;
					}
				}
				file->byRef = fRefs.For(file->path, &file->ref) == B_OK;
				file->write = true;
				Pending* raw = file.get();
				raw->task.work = [this, raw] {
					AttributeWriter::Mode mode{.dryRun = fOptions.dryRun,
						.force = raw->force,
						.tagsWin = fOptions.force};
					raw->result = AttributeWriter::Apply(raw->path,
						raw->byRef ? &raw->ref : nullptr, raw->values, mode, raw->changed,
						raw->error, ExpectedAt(raw->path), &raw->keptWhy, &raw->byHand);
				};
				pending.push_back(std::move(file));
				writers.Submit(&raw->task);
			} else
				pending.push_back(std::move(file));
			while (pending.size() > kInFlight
				|| (!pending.empty()
					&& (!pending.front()->write || writers.Done(&pending.front()->task))))
				reportOldest();
		}
		while (!pending.empty())
			reportOldest();
		std::vector<IndexBatch::File> replay;
		batch.Commit(replay);
		Replay(replay, std::string(), line);
	}
	if (fStamps)
		stamps.Commit(intents);
	fStamps = nullptr;
	line.Clear();

	if (!fOptions.quiet) {
		fprintf(fOut, "%s%d %s, %d unchanged, %d skipped as not audio, %d failed\n",
			fOptions.dryRun ? "dry run, nothing written: " : "", fTotals.tagged,
			fOptions.dryRun ? "to tag" : "tagged", fTotals.unchanged, fTotals.notAudio,
			fTotals.failed);
		if (fTotals.byHand > 0)
			fprintf(fOut, "%d value%s set by hand kept (tagwright -f writes the tags over %s)\n",
				fTotals.byHand, fTotals.byHand == 1 ? "" : "s",
				fTotals.byHand == 1 ? "it" : "them");
		for (const auto& [why, count] : fTotals.kept)
			fprintf(fOut, "%d kept in your index: %s\n", count, KeptReason(why));
		// Beside nothing but failures, made indexes would read as success.
		if (indexes.Created() > 0 && (fTotals.tagged > 0 || fTotals.unchanged > 0))
			fprintf(fOut, "%d index%s created\n", indexes.Created(),
				indexes.Created() == 1 ? "" : "es");
		fflush(fOut);
	}
	return fTotals.failed > 0 ? 1 : 0;
}
