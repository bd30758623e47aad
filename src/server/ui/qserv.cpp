#include "server/ui/qserv.h"

#include <QAction>
#include <QListWidget>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <chrono>

#include "document/demo.h"

namespace {

// How often a datagram held back by a long operation looks again.
constexpr int kRetryMs = 50;
// How often a game looks for resends and blocks due: finer than the
// demo's frames.
constexpr int kTickMs = 5;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TForm1::TForm1(TDemoDocument& doc, std::function<bool()> busy, quint16 port, QWidget* parent)
    : QWidget(parent, Qt::Window), doc_(doc), busy_(std::move(busy)), wanted_(port) {
    setWindowTitle("Form1");
    ListBox1 = new QListWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1);
    socket_ = new QUdpSocket(this);
    // A socket of this machine alone: no proxy is looked up for it (the
    // system's lookup runs on a thread of its own and may ask the network).
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QUdpSocket::readyRead, this, &TForm1::SocketReadyRead);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &TForm1::SocketReadyRead);
    tick_ = new QTimer(this);
    tick_->setInterval(kTickMs);
    tick_->setTimerType(Qt::PreciseTimer);
    connect(tick_, &QTimer::timeout, this, &TForm1::TickTimer);
    EndGameItem = new QAction("&End Game", this);
    EndGameItem->setStatusTip("Disconnect the client watching the demo");
    EndGameItem->setEnabled(false);
    connect(EndGameItem, &QAction::triggered, this, &TForm1::EndGameItemClick);
    ServeFromHereItem = new QAction("Serve from &Here", this);
    ServeFromHereItem->setStatusTip("Play the demo to the client from the current block");
    connect(ServeFromHereItem, &QAction::triggered, this, &TForm1::ServeFromHereItemClick);
    // Opening another demo ends the game; rows that come or go before the
    // play position keep it on its block.
    changes_ = doc.Subscribe([this](const TChange& c) {
        if (c.Kind == TChangeKind::Reset) {
            EndGameItemClick();
            server_.SetStartBlock(-1);
        } else if (TGameSession* game = server_.Game()) {
            if (c.Kind == TChangeKind::BlocksInserted) game->BlocksInserted(size_t(c.First), size_t(c.Count));
            if (c.Kind == TChangeKind::BlocksRemoved) game->BlocksRemoved(size_t(c.First), size_t(c.Count));
        }
    });
    FormCreate();
}

TForm1::~TForm1() {
    // Exit ends the game with a disconnect.
    changes_ = {};
    OnStatus = nullptr;
    EndGameItemClick();
    socket_->close();
}

void TForm1::FormCreate() {
    // A port already taken leaves the server deaf until TryAgain; the main
    // window says so.
    Listen(wanted_);
}

bool TForm1::Listen(quint16 port) {
    wanted_ = port;
    socket_->close();
    // Only this machine is answered: the user's demo is not served to the
    // network, and the reply's address 127.0.0.1 is true.
    // The port is not shared with another socket (on some systems a shared
    // UDP port hands the datagrams to whichever bound last).
    const bool ok = socket_->bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress);
    server_.SetPort(ok ? socket_->localPort() : 0);
    return ok;
}

bool TForm1::TryAgain() { return Port() != 0 || Listen(wanted_); }

quint16 TForm1::Port() const { return socket_->state() == QAbstractSocket::BoundState ? socket_->localPort() : 0; }

void TForm1::SocketReadyRead() {
    // A load, a save or a tool builds the document while it lets window
    // messages through: the datagrams wait until it has finished.
    if (busy_ && busy_()) {
        if (!retry_->isActive()) retry_->start();
        return;
    }
    // Every datagram waiting is read now: the socket tells of new ones only
    // once those it told of have been read.
    while (socket_->hasPendingDatagrams()) {
        char received[kReceiveSize];
        QHostAddress from;
        quint16 fromPort = 0;
        // What is longer than the buffer is cut off.
        const qint64 got = socket_->readDatagram(received, sizeof received, &from, &fromPort);
        // A failed receive (such as the error that a reply to a closed port
        // brings back) has no sender to answer; an empty datagram asks for
        // nothing. After a failure the socket is looked at again a moment
        // later rather than at once, so that an error that stays cannot
        // hold the editor in this loop.
        if (got < 0) {
            if (!retry_->isActive()) retry_->start();
            break;
        }
        if (got == 0 || from.isNull() || fromPort == 0) continue;
        HandleOne(received, got, from, fromPort);
    }
}

void TForm1::HandleOne(const char* bytes, qint64 size, const QHostAddress& from, quint16 fromPort) {
    const std::span<const uint8_t> datagram(reinterpret_cast<const uint8_t*>(bytes), size_t(size));
    const TGameServer::THandled h = server_.Handle(datagram, &doc_, from.toString().toStdString(), NowMs(), fromPort);
    if (h.RowAdded) {
        ListBox1->addItem(QString::fromStdString(server_.Rows().back()));
        while (size_t(ListBox1->count()) > kMaxRows) delete ListBox1->takeItem(0);
    }
    for (const TDatagram& reply : h.Replies)
        socket_->writeDatagram(reinterpret_cast<const char*>(reply.data()), qint64(reply.size()), from, fromPort);
    GameChanged();
}

void TForm1::TickTimer() {
    // The document may be half built during a long operation.
    if (busy_ && busy_()) return;
    SendToClient(server_.Tick(NowMs()));
    GameChanged();
}

void TForm1::SendToClient(const std::vector<TDatagram>& datagrams) {
    for (const TDatagram& d : datagrams)
        socket_->writeDatagram(reinterpret_cast<const char*>(d.data()), qint64(d.size()), clientAddress_, clientPort_);
}

void TForm1::EndGameItemClick() {
    if (!server_.Game()) return;
    SendToClient(server_.EndGame());
    GameChanged();
}

void TForm1::ServeFromHereItemClick() {
    const int row = doc_.Selection().Current();
    if (row < 0) return;
    server_.SetStartBlock(row);
    if (TGameSession* game = server_.Game()) game->PlayFrom(size_t(row));
    GameChanged();
}

QString TForm1::GameStatus() const {
    const TGameSession* game = server_.Game();
    if (!game) return {};
    const QString client =
        QString::fromStdString(server_.ClientAddress()) + ":" + QString::number(server_.ClientPort());
    if (game->State() == TGameSession::TState::SignOn)
        return "Client " + client + " connected: signing on (" + QString::number(game->Stage()) + " of 3)";
    return "Client " + client + " connected: block " + QString::number(game->Block());
}

void TForm1::GameChanged() {
    const bool on = server_.Game() != nullptr;
    if (on) {
        clientAddress_ = QHostAddress(QString::fromStdString(server_.ClientAddress()));
        clientPort_ = server_.ClientPort();
    }
    if (on && !tick_->isActive()) tick_->start();
    if (!on) tick_->stop();
    EndGameItem->setEnabled(on);
    QString status = GameStatus();
    if (!on && !lastStatus_.isEmpty()) status = "Client disconnected";
    if (status == lastStatus_) return;
    lastStatus_ = on ? status : QString();
    if (OnStatus) OnStatus(status);
}
