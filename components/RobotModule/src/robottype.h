#pragma once
// The robot kinds the controller can drive. The enumerator names are also the
// kinds' id texts. The controller reports its kind with a type code of its own
// numbering, which is translated into this enumeration before it is stored.
#include <QMetaType>

// Fixed to int: a host may hand any int in (reSetRobotType); the look-ups
// answer values outside 0..20 as "no kind".
enum RobotType : int {
    R_NULL = 0,
    R_GENERAL_6S = 1,
    R_GENERAL_6S_1 = 2,
    R_SIXAXIS_SPRAY_BBR = 3,
    R_GENERAL_6S_2 = 4,
    R_GENERAL_5S = 5,
    R_SCARA = 6,
    R_SCARA_1 = 7,
    R_FOURAXIS_PALLET = 8,
    R_FOURAXIS_PALLET_1 = 9,
    R_FOURAXIS = 10,
    R_FOUR_CARTESIAN_COORDINATE = 11,
    R_FOUR_POLAR_COORDINATE_1 = 12,
    R_SCARA_THREEAXIS = 13,
    R_THREE_CARTESIAN_COORDINATE = 14,
    R_THREE_CARTESIAN_COORDINATE_1 = 15,
    R_SCARA_TWOAXIS = 16,
    R_GENERAL_7S = 17,
    R_GENERAL_1S = 18,
    R_GANTRY_WELD = 19,
    R_DELTA = 20
};

// Number of kinds, R_NULL included (values 0 .. kRobotTypeCount - 1).
constexpr int kRobotTypeCount = 21;

// Carried by the facade's signals and in QVariants (queued calls, spies).
Q_DECLARE_METATYPE(RobotType)
