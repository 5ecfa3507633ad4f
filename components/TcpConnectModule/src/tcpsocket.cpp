#include "tcpsocket.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>

TcpSocket::TcpSocket(QObject* parent) : QTcpSocket(parent) {}

TcpSocket::~TcpSocket()
{
    // Pairs with releaseLater: whatever the releasing thread did with the
    // object visibly precedes its deletion here.
    std::lock_guard<std::mutex> lock(closeMutex);
}

void TcpSocket::releaseLater(QObject* owner)
{
    QObject::disconnect(this, nullptr, owner, nullptr);
    if (QThread::currentThread() == thread())
        abort();
    {
        std::lock_guard<std::mutex> lock(closeMutex);
    }
    deleteLater();
}

void TcpSocket::write(QByteArray data)
{
    if (QThread::currentThread() == thread()) {
        QTcpSocket::write(data);
        // Hand the bytes to the system now rather than on the next pass of
        // the event loop: a blocking query waits for this frame's reply.
        flush();
        return;
    }
    QMetaObject::invokeMethod(this, "write", Qt::QueuedConnection, Q_ARG(QByteArray, data));
}

bool TcpSocket::closeOnOwnThread(int timeoutMs)
{
    if (QThread::currentThread() == thread()) {
        close();
        return true;
    }
    // The caller keeps the socket alive while it waits; when it gives up,
    // the posted close still runs before any later deleteLater.
    std::unique_lock<std::mutex> lock(closeMutex);
    const std::uint64_t ticket = ++closesRequested;
    lock.unlock();
    QMetaObject::invokeMethod(this, "closeRequested", Qt::QueuedConnection);
    lock.lock();
    return closeDone.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                              [&] { return closesDone >= ticket; });
}

void TcpSocket::closeRequested()
{
    close();
    std::lock_guard<std::mutex> lock(closeMutex);
    closesDone = closesRequested;
    closeDone.notify_all();
}
