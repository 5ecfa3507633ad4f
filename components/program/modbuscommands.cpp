/*
 * Writes the five MODBUS instructions (types 210 to 214), all held by one class, as job-file lines
 * and moves their fields to and from JSON. toString() picks the keyword and the field order by
 * type. The address fields are kept as texts and go through lineText(), while desType is kept only
 * in JSON. toJson() and paraFormJson() handle Command's shared fields first, then those in the
 * field table.
 */
#include "modbuscommands.h"

#include "commandfactory.h"
#include "fieldtable.h"
#include "linetext.h"

namespace {

const ovk::FieldTable<MODBUSCommand>& modbusFields()
{
    static const auto table = ovk::FieldTable<MODBUSCommand>()
        .integer("ID", &MODBUSCommand::ID)
        .text("m_variableValue", &MODBUSCommand::m_variableValue)
        .text("m_addressType", &MODBUSCommand::m_addressType)
        .text("m_firstAddress", &MODBUSCommand::m_firstAddress)
        .text("m_addressNum", &MODBUSCommand::m_addressNum)
        .integer("desType", &MODBUSCommand::desType);
    return table;
}

const ovk::CommandKinds s_modbusKinds({210, 211, 212, 213, 214},
                                      [](Command::Type t) -> Command* { return new MODBUSCommand(t); });

} // namespace

std::string MODBUSCommand::toString() const
{
    ovk::LineBuilder line;
    // A type outside the five leaves the line empty before finish().
    switch (type) {
    case CMD_MODBUS_OPEN: line << "MODBUS_OPEN ID = " << ID; break;
    case CMD_MODBUS_CLOSE: line << "MODBUS_CLOSE ID = " << ID; break;
    case CMD_MODBUS_CONNECTION_STATUS:
        line << "MODBUS_CONNECTION_STATUS ID = " << ID << ' ' << m_variableValue;
        break;
    case CMD_MODBUS_READ:
        // the variable is the destination and comes last
        line << "MODBUS_READ ID = " << ID << ' ' << m_addressType << ' ' << m_firstAddress << ' ' << m_addressNum
             << ' ' << m_variableValue;
        break;
    case CMD_MODBUS_WRITE:
        // the variable is the source and stands before the addresses
        line << "MODBUS_WRITE ID = " << ID << ' ' << m_addressType << ' ' << m_variableValue << ' '
             << m_firstAddress << ' ' << m_addressNum;
        break;
    default: break;
    }
    return line.finish(*this);
}

Json::Value MODBUSCommand::toJson() const
{
    return modbusFields().write(*this, Command::toJson());
}

void MODBUSCommand::paraFormJson(const Json::Value& json, ProgramJOB* job)
{
    Command::paraFormJson(json, job);
    modbusFields().read(*this, json, job);
}
