#pragma once
// Modbus instructions: MODBUS_OPEN, MODBUS_CLOSE, MODBUS_CONNECTION_STATUS,
// MODBUS_READ and MODBUS_WRITE. Addresses and counts are kept as the texts
// that stand on the line.
#include "command.h"

#include <json/value.h>
#include <string>

// MODBUS_OPEN (210) ... MODBUS_WRITE (214).
class MODBUSCommand : public Command {
public:
    explicit MODBUSCommand(Type t) : Command(t) {}
    ~MODBUSCommand() override = default;

    std::string toString() const override;
    Json::Value toJson() const override;
    void paraFormJson(const Json::Value& json, ProgramJOB* job) override;

    int ID = 0;                            // Modbus connection number
    int desType = 0;                       // kind of the variable; JSON only
    std::string m_variableValue = "B001";  // state / read destination / write source
    std::string m_addressType;             // kind of Modbus address
    std::string m_firstAddress;
    std::string m_addressNum;              // number of addresses
};
