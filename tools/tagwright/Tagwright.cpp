#include "Tagwright.h"

#include <unistd.h>

#include "AttributeWriter.h"
#include "FileCollector.h"
#include "IndexBatch.h"
#include "IndexKeeper.h"
#include "ProgressLine.h"
#include "TagReader.h"
#include "TrackAttributes.h"

Tagwright::Tagwright(const Options& options, FILE* out, FILE* err)
	:
	fOptions(options),
	fOut(out),
	fErr(err)
{
}

const char*
Tagwright::Usage()
{
	return "usage: tagwright [-r] [-n] [-q] PATH...";
}

bool
Tagwright::ParseArguments(int argc, char** argv, Options& options, std::string& error)
{
	options = Options();
	bool flagsDone = false;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (!flagsDone && arg == "--") {
			flagsDone = true;
		} else if (!flagsDone && arg.size() > 1 && arg[0] == '-') {
			for (size_t k = 1; k < arg.size(); k++) {
				switch (arg[k]) {
					case 'r': options.recursive = true; break;
					case 'n': options.dryRun = true; break;
					case 'q': options.quiet = true; break;
					default:
						error = std::string("unknown option -") + arg[k];
						return false;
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

void
Tagwright::Say(ProgressLine& line, FILE* stream, const std::string& text)
{
	line.Clear();
	fprintf(stream, "%s\n", text.c_str());
	fflush(stream);
}

void
Tagwright::Replay(const std::vector<IndexBatch::File>& files, const std::string& failedPath,
	ProgressLine& line)
{
	for (const IndexBatch::File& file : files) {
		std::vector<std::string> changed;
		std::string error;
		AttributeWriter::Result result = AttributeWriter::Apply(file.path, nullptr, file.values,
			false, true, changed, error);
		// The file whose failure caused the replay has been reported and counted already.
		if (result == AttributeWriter::kFailed && file.path != failedPath) {
			fTotals.tagged--;
			fTotals.failed++;
			Say(line, fErr, "tagwright: " + file.path + ": " + error);
		}
	}
}

void
Tagwright::Handle(const std::string& path, ReadAhead::Item& read, IndexKeeper& indexes,
	IndexBatch& batch, ProgressLine& line)
{
	const TrackInfo& info = read.info;
	std::string error = read.error;
	switch (read.result) {
		case TagReader::kNotAudio:
			fTotals.notAudio++;
			return;
		case TagReader::kFailed:
			fTotals.failed++;
			Say(line, fErr, "tagwright: " + path + ": cannot read: " + error);
			return;
		case TagReader::kAudio:
			break;
	}

	std::vector<std::string> warnings;
	std::vector<AttributeValue> values = TrackAttributes::From(info, warnings);
	for (const std::string& warning : warnings)
		Say(line, fErr, "tagwright: " + path + ": warning: " + warning);

	dev_t device = 0;
	bool force = !fOptions.dryRun && indexes.Prepare(path, &device);
	if (!fOptions.dryRun && static_cast<status_t>(device) >= 0) {
		std::vector<IndexBatch::File> replay;
		batch.Enter(device, replay);
		Replay(replay, std::string(), line);
	}
	std::vector<std::string> changed;
	entry_ref ref;
	bool byRef = fRefs.For(path, &ref) == B_OK;
	AttributeWriter::Result result = AttributeWriter::Apply(path, byRef ? &ref : nullptr, values,
		fOptions.dryRun, force, changed, error);
	switch (result) {
		case AttributeWriter::kFailed:
			fTotals.failed++;
			Say(line, fErr, "tagwright: " + path + ": " + error);
			break;
		case AttributeWriter::kUnchanged:
			fTotals.unchanged++;
			return;
		case AttributeWriter::kWritten:
			fTotals.tagged++;
			break;
	}
	if (!fOptions.dryRun) {
		std::vector<IndexBatch::File> replay;
		batch.Done({path, values}, result == AttributeWriter::kFailed, replay);
		Replay(replay, result == AttributeWriter::kFailed ? path : std::string(), line);
		return;
	}
	if (result == AttributeWriter::kFailed)
		return;
	std::string text = path;
	for (const AttributeValue& value : values) {
		bool differs = false;
		for (const std::string& name : changed)
			differs = differs || name == value.name;
		if (!differs)
			continue;
		text += "\n  " + value.name + " = " + TrackAttributes::Describe(value);
		if (value.name == "Audio:Genre" && info.genres.size() > 1) {
			text += "  (not written:";
			for (size_t i = 1; i < info.genres.size(); i++)
				text += std::string(i > 1 ? ", \"" : " \"") + info.genres[i] + "\"";
			text += ")";
		}
	}
	Say(line, fOut, text);
}

int
Tagwright::Run()
{
	fTotals = Totals();
	std::vector<FileCollector::Problem> problems;
	std::vector<std::string> files = FileCollector::Collect(fOptions.paths,
		fOptions.recursive, problems);
	for (const FileCollector::Problem& problem : problems) {
		fTotals.failed++;
		fprintf(fErr, "tagwright: %s: %s\n", problem.path.c_str(), problem.reason.c_str());
	}

	ProgressLine line(fErr, fOptions.progress && !fOptions.quiet, files.size());
	IndexKeeper indexes([&](const std::string& text) {
		Say(line, fErr, "tagwright: warning: " + text);
	});
	{
		IndexBatch batch;
		ReadAhead reader(files, ReadAhead::DefaultThreads());
		for (size_t i = 0; i < files.size(); i++) {
			ReadAhead::Item read = reader.Take(i);
			Handle(files[i], read, indexes, batch, line);
			line.Update(i + 1);
		}
		std::vector<IndexBatch::File> replay;
		batch.Commit(replay);
		Replay(replay, std::string(), line);
	}
	line.Clear();

	if (!fOptions.quiet) {
		fprintf(fOut, "%s%d %s, %d unchanged, %d skipped as not audio, %d failed\n",
			fOptions.dryRun ? "dry run, nothing written: " : "", fTotals.tagged,
			fOptions.dryRun ? "to tag" : "tagged",
			fTotals.unchanged, fTotals.notAudio, fTotals.failed);
		if (indexes.Created() > 0)
			fprintf(fOut, "%d index%s created\n", indexes.Created(),
				indexes.Created() == 1 ? "" : "es");
		fflush(fOut);
	}
	return fTotals.failed > 0 ? 1 : 0;
}
