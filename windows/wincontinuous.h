#pragma once
// The Windows continuous-motion queue's own pieces: the incremental move of
// type code 29 and the conversion of a Windows record to the Linux record,
// whose type codes the two queues share.
#include "ovk_host.h"
#include "win_cmdpara.h"

#include <json/value.h>

#include <string>

namespace ovk {
namespace win {

// The fields the two records share (all but the IMOV texts), copied into a
// record of the Linux layout.
void toSharedRecord(const cmdPara& record, ::cmdPara& shared);

// The JSON form of the IMOV instruction of `record` (type code 29).
Json::Value imovElement(const cmdPara& record);

// A value text of an IMOV record as a number: the whole text must be a
// finite number, otherwise (an empty text included) 0.
double imovNumber(const std::string& text);
// The same for the smoothing: a base-10 integer in the int range, else 0.
int imovInteger(const std::string& text);

} // namespace win
} // namespace ovk
