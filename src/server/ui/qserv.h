#pragma once
// The local game server's window: hidden, never shown, holding the list of
// length rows and the UDP socket. Datagrams are handled on the event loop
// as they arrive, and a connected client's game is driven by a timer; the
// packet logic itself is in server/responder.h and server/session.h.
#include <QHostAddress>
#include <QWidget>
#include <functional>

#include "document/demo.h"
#include "server/responder.h"
#include "server/session.h"

class QAction;
class QListWidget;
class QTimer;
class QUdpSocket;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // busy tells when a long operation runs: the document may then be half
    // built, and datagrams wait until it has finished. The server listens
    // on the loopback address, port 26000 (or the port given), from the
    // start; Port() is 0 when that port was taken.
    TForm1(TDemoDocument& doc, std::function<bool()> busy, quint16 port = kGamePort, QWidget* parent = nullptr);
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

    // Ends the connected client's game with a disconnect.
    QAction* EndGameItem = nullptr;
    // The next game (or the one being played) plays from the Blocks list's
    // current row.
    QAction* ServeFromHereItem = nullptr;
    void EndGameItemClick();
    void ServeFromHereItemClick();
    // What the status line says of the game ("" with no client).
    QString GameStatus() const;
    // Told the status text whenever the game's state or block changes.
    std::function<void(const QString&)> OnStatus;

private:
    void FormCreate();
    // The socket has datagrams to read.
    void SocketReadyRead();
    void HandleOne(const char* bytes, qint64 size, const QHostAddress& from, quint16 fromPort);
    // The game's timer: resends and blocks due.
    void TickTimer();
    void SendToClient(const std::vector<TDatagram>& datagrams);
    // Starts or stops the timer and tells the status line after a change.
    void GameChanged();

    const TDemoDocument& doc_;
    std::function<bool()> busy_;
    QUdpSocket* socket_ = nullptr;
    // Looks again while a long operation holds the datagrams back, or
    // after a failed receive.
    QTimer* retry_ = nullptr;
    QTimer* tick_ = nullptr;
    TGameServer server_;
    quint16 wanted_ = kGamePort;
    QString lastStatus_;
    // Where the game's client is, kept apart from the game for the last
    // datagram (the disconnect).
    QHostAddress clientAddress_;
    quint16 clientPort_ = 0;
    TSubscription changes_;
};
