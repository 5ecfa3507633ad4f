// The library's own copy of the job-file scanner (jobreader.h): the
// generated scanner compiled once more under hidden names of its own.
#define OVK_JOBREADER_INTERNAL 1
#include "jobreader.h"

#include "jobscanner.cpp"
