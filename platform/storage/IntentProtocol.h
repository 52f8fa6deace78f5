// The protocol every intent-covered write of IndexSync runs (the top of AttrIndex.h says
// why), written once as its table of steps:
//
//   step     runs                                    kill point   on failure
//   intend   AttrIndex::Intend: the paths, synced    "intent"     undo
//   begin    an IndexTransaction                                  roll back, undo, fulfil
//   change   the write's steps, files and rows, in   its own      roll back, undo, fulfil
//            its order; stops at the first failure
//   fulfil   the intents' removal, in the            fulfil's¹    roll back, undo, fulfil
//            transaction                                          (unless settled)
//   commit   rows and the removal, as one            commit's     roll back, undo, fulfil
//                                                                 (unless settled)
// "Roll back" undoes the transaction, "undo" puts the files back as the write found them
// (the write's own closure, which knows what it changed), "fulfil" removes the intents on
// their own: nothing is left half done but an intent for the next opening to repair.
// A settled write (its files changed and cannot be put back, as a removed entry) answers
// B_OK once its change is made: fulfil and commit are then best effort, and should they
// fail, the intent has the next opening of the index mend the rows.
//
// The writes, as rows of this table (IndexSync.cpp):
//   write        intents            change                                  fulfil, commit
//   WriteAttr    the file           value "attr", row                       "row", "commit"
//   RemoveAttr   the file           value "attr", row                       "row", "commit"
//   RemoveEntry  the tree           rows, kept values, the node, "attr"     settled
//   RenameEntry  both trees         target's rows, rows moved, the rename,  no kill points
//                                   "attr"
// A rename between volumes is two indexes' business and follows its own steps there.
// A step's kill point is passed once the step ran, whatever it answered; a step with only
// a kill point runs once every step before it succeeded. ¹ Passed after the change was
// tried, whether it held or not; the failure is then handled.
//
// Threads: the caller holds the index's lock (IndexLock) across the run.
#pragma once

#include <functional>
#include <vector>

#include "AttrIndex.h"

namespace bekit {

class IndexLock;

class IntentProtocol {
public:
	struct Step {
		// Empty: a step that only passes its kill point.
		std::function<status_t()> run;
		const char* killPoint = nullptr;
	};

	struct Write {
		std::vector<AttrIndex::Intent> intents;
		std::vector<Step> change;
		// Puts the files back; called on every failure, it does nothing where nothing
		// was changed.
		std::function<void()> undo;
		const char* fulfilKillPoint = nullptr;
		const char* commitKillPoint = nullptr;
		bool settled = false;
	};

	static status_t Run(const IndexLock& lock, const Write& write);
};

}  // namespace bekit
