#pragma once
// Faults planted on purpose (sanitizer_faults.cpp), one for each sanitizer
// a build of the tests may claim: test_sanitizer_reports.cpp runs each in a
// child, which the sanitizer must end with its report.
namespace ovk_canary {

// Reads the byte just past the end of a block of `size` bytes on the heap.
int readPastTheEnd(int size);
// value + 1: a signed overflow for INT_MAX.
int addOne(int value);
// One thread reads a Qt byte array's shared buffer while another drops the
// last reference to it afterwards, ordered only by a relaxed flag (as by a
// missing lock): nothing orders the free after the read for the
// sanitizer. Exits with 0 when nothing noticed.
[[noreturn]] void readWhileTheOwnerDropsTheBuffer();

} // namespace ovk_canary
