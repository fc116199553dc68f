#pragma once

// A VFS over the default one that lets a test break the writes to database files: after a
// given number of writes the next one fails once, fails from then on, or kills the process.
// Registered as "tavrel-test-fault"; the codec is put on top of it by naming it in
// tavrel_sqlite3_open_v2.

namespace faultvfs {

enum class Action { FailOnce, FailAlways, Kill };

constexpr const char* kName = "tavrel-test-fault";

void install();
// Arms the fault: `writes` database writes pass, then `action`.
void arm(int writes, Action action);
void disarm();
// Database writes seen since the last arm().
int writesSeen();

} // namespace faultvfs
