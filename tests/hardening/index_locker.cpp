// Holds a lock on an index database the way another program would, for the fault tests:
//   index-locker exclusive|write DATABASE
// "exclusive" takes the database for itself (no other process can read it), "write" holds
// an open write transaction (readers go on, writers wait). Prints "locked" once it holds
// the lock, keeps it until its standard input ends, then rolls back and exits 0.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
	if (argc != 3 || (strcmp(argv[1], "exclusive") != 0 && strcmp(argv[1], "write") != 0)) {
		fprintf(stderr, "usage: index-locker exclusive|write DATABASE\n");
		return 2;
	}
	alarm(120);  // never outlives a test that lost it
	bool exclusive = strcmp(argv[1], "exclusive") == 0;
	sqlite3* db = nullptr;
	if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
		return 1;
	sqlite3_busy_timeout(db, 2000);
	const char* take = exclusive
		? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM entries;"
		: "BEGIN IMMEDIATE; DELETE FROM entries;";
	char* error = nullptr;
	if (sqlite3_exec(db, take, nullptr, nullptr, &error) != SQLITE_OK) {
		fprintf(stderr, "index-locker: %s\n", error ? error : "?");
		return 1;
	}
	printf("locked\n");
	fflush(stdout);
	char byte;
	while (read(STDIN_FILENO, &byte, 1) > 0) {
	}
	sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
	sqlite3_close(db);
	return 0;
}
