#pragma once
// The library's own name for whole_program (program.h): the same variable,
// bound to the library's definition. A host program may define the exported
// name for itself (a parser of its own has one); that definition then takes
// the exported name over everywhere, inside the library too. The library's
// code writes whole_program under this name only, so it never writes a
// host's variable.
class ProgramJOB;

extern ProgramJOB* ovk_own_whole_program __attribute__((visibility("hidden")));
