#pragma once
// The local game server's window: hidden, never shown, holding the list of
// length rows and the UDP socket. Datagrams are handled on the event loop
// as they arrive; the packet logic itself is in server/responder.h.
#include <QHostAddress>
#include <QWidget>
#include <functional>

#include "server/responder.h"

class QListWidget;
class QTimer;
class QUdpSocket;
class TDemoDocument;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // busy tells when a long operation runs: the document may then be half
    // built, and datagrams wait until it has finished. The server listens
    // on the loopback address, port 26000 (or the port given), from the
    // start; Port() is 0 when that port was taken.
    TForm1(const TDemoDocument& doc, std::function<bool()> busy, quint16 port = kGamePort, QWidget* parent = nullptr);
    ~TForm1() override;

    // Binds the socket anew to port on the loopback address (0: a free
    // one). False when the port cannot be had; the server then hears
    // nothing.
    bool Listen(quint16 port = kGamePort);
    // The port bound, or 0.
    quint16 Port() const;
    // The port the last Listen asked for (kGamePort from the start).
    quint16 WantedPort() const { return wanted_; }
    // Listens on WantedPort when the server hears nothing (the port was
    // taken when it last tried); true when it listens.
    bool TryAgain();

    // One row per control packet: its length field in decimal (the latest
    // kMaxRows).
    QListWidget* ListBox1 = nullptr;
    const TGameServer& Server() const { return server_; }

private:
    void FormCreate();
    // The socket has datagrams to read.
    void SocketReadyRead();
    void HandleOne(const char* bytes, qint64 size, const QHostAddress& from, quint16 fromPort);

    const TDemoDocument& doc_;
    std::function<bool()> busy_;
    QUdpSocket* socket_ = nullptr;
    // Looks again while a long operation holds the datagrams back, or
    // after a failed receive.
    QTimer* retry_ = nullptr;
    TGameServer server_;
    quint16 wanted_ = kGamePort;
};
