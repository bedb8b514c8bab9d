// Ends the test executable with one readable line when a single test uses far more processor
// time than any test of the suite does, or runs until just before ctest's timeout, so a loop
// that never ends (a cursor that never reaches the end of the book, say) fails in seconds
// instead of being killed without a word or filling the memory.
#pragma once

// Installs the watchdog for every test that RUN_ALL_TESTS() runs; call after InitGoogleTest.
void installTestWatchdog();
