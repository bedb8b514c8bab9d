// Permissions do not hold back root, and CI runs as root: a test about them runs again in a
// child process as the user nobody instead of being skipped.
#pragma once

// As root: runs the current test in a copy of this executable as nobody, records a failure when
// that run fails (with its output), and returns true, so the caller returns at once. As anyone
// else: returns false, and the caller goes on with the test itself.
bool rerunAsNobodyWhenRoot();
