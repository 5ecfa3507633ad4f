#include "tcpconnectmodule.h"

// Placeholder dispatcher: every word goes out as receivedData.
void TcpConnectModule::onReceivedData(quint16 command, QByteArray data)
{
    emit receivedData(command, data);
}
