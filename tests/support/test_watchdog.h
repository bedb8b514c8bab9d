// Ends the test executable with one readable line when a single test runs far longer than any
// test of the suite does, so a loop that never ends (a cursor that never reaches the end of the
// book, say) fails in seconds instead of waiting for ctest's timeout or filling the memory.
#pragma once

// Installs the watchdog for every test that RUN_ALL_TESTS() runs; call after InitGoogleTest.
void installTestWatchdog();
