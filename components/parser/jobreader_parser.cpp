// The library's own copy of the job-file parser (jobreader.h): the
// generated parser compiled once more under hidden names of its own.
#define OVK_JOBREADER_INTERNAL 1
#include "jobreader.h"

#include "jobgrammar.cpp"
