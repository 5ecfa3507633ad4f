#pragma once
// The continuous-motion queue's shared steps, used by the exported queue of
// this build (main_continuous.cpp) and by the Windows build's queue, whose
// record has the same fields and a few more (windows/wincontinuous.cpp).
#include "ovk_host.h"

#include <json/value.h>

#include <functional>

class Robot;

namespace ovk {
namespace capi {

// What became of one record.
enum class QueueOutcome {
    Skipped,   // no instruction for its type code
    Built,     // the element holds the instruction's JSON form
    Abort,     // the whole queue must not be sent
};

// Converts record `index` (its type code and the fields that code reads)
// into the JSON form of its instruction.
QueueOutcome continuousElement(const cmdPara& record, unsigned int index, Json::Value& element);

// Builds element i of records 0 .. count-1.
using QueueElementBuilder = std::function<QueueOutcome(unsigned int index, Json::Value& element)>;

// The queue: {"robot": the current robot, "data": [element i for each built
// record, null for a skipped record before a later built one]}, sent as one
// 0x50B4 request. Nothing is sent when a record aborts the queue, when an
// element cannot be written, or when the payload would exceed one frame.
void sendContinuousQueue(Robot* robot, unsigned int count, const QueueElementBuilder& build);

// An exported queue call: enters the C interface, and with a facade sends the
// queue of `count` records, unless records were announced but none given.
void sendContinuousRecords(bool recordsGiven, unsigned int count, const QueueElementBuilder& build);

} // namespace capi
} // namespace ovk
