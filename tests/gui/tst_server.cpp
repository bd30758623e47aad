// The local game server on a real socket: a real query client lists it,
// a connect gets the accept reply and the first fragment of the loaded
// demo's opening, the window tells of the game and ends it, and requests
// that come while a demo loads wait until it has loaded.
// Every server here listens on a free loopback port.
#include <QAction>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUdpSocket>

#include "scripted.h"
#include "server/responder.h"
#include "server/session.h"
#include "server/ui/qserv.h"

namespace {

// What a real client sends: the control header, the command, "QUAKE" and
// the network protocol version.
QByteArray Request(char command) {
    return QByteArray("\x80\x00\x00\x0c", 4) + command + QByteArray("QUAKE\x00\x03", 7);
}

// A client socket on a free loopback port.
struct TClient {
    QUdpSocket Socket;
    TClient() { Socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    void Send(const QByteArray& d, quint16 port) {
        Socket.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port);
    }
    // The next datagram; an invalid one when none came (the wait only
    // keeps a broken server from hanging the test).
    QNetworkDatagram Next() {
        if (!QTest::qWaitFor([this] { return Socket.hasPendingDatagrams(); }, 20000)) return {};
        return Socket.receiveDatagram();
    }
};

// The first fragment of the opening: data, sequence 0, as much of the
// first block as fits (its end flagged when all of it does).
QByteArray FirstFragment(const TMessageBlock& first) {
    const qsizetype n = std::min<qsizetype>(first.BlockSize(), 1024);
    const bool all = n == first.BlockSize();
    return QByteArray("\x00", 1) + char(all ? 0x09 : 0x01) + char((n + 8) >> 8) + char((n + 8) & 0xff) +
           QByteArray(4, '\0') + QByteArray(reinterpret_cast<const char*>(first.Bytes().data()), n);
}

QByteArray Accept(quint16 port) {
    return QByteArray("\x80\x00\x00\x09\x81", 5) + char(port & 0xff) + char(port >> 8) + QByteArray(2, '\0');
}

}  // namespace

class TestServer : public QObject {
    Q_OBJECT
private slots:
    void serverWindowIsHiddenAndCreatedLast();
    void queryClientListsTheServer();
    void connectGetsAcceptAndFirstFragmentOfARealDemo();
    void withoutDemoConnectIsRefused();
    void aClientSignsOnAndWatchesUntilAnotherDemoIsOpened();
    void requestsDuringALoadWaitUntilItHasLoaded();
    void rowListKeepsTheLatestThousand();
    void aTakenPortIsToldAndTriedAgainAtTheNextOpen();
};

void TestServer::serverWindowIsHiddenAndCreatedLast() {
    TEditor e;
    TMainForm& f = *e.Form;
    QVERIFY(f.Form1);
    QCOMPARE(f.Form1->windowTitle(), QString("Form1"));
    QVERIFY(!f.Form1->isVisible());
    QVERIFY(f.Form1->isWindow());
    const QList<QWidget*> windows = f.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(windows.last(), static_cast<QWidget*>(f.Form1));
}

void TestServer::queryClientListsTheServer() {
    const QString quakestat = QStandardPaths::findExecutable("quakestat");
    if (quakestat.isEmpty()) QSKIP("quakestat (Debian package qstat) is not installed");
    TEditor e;
    TForm1& server = *e.Form->Form1;
    QVERIFY(server.Listen(0));
    const quint16 port = server.Port();
    QVERIFY(port != 0);

    // The client runs beside the event loop, which the server needs.
    QProcess client;
    QSignalSpy finished(&client, &QProcess::finished);
    client.start(quakestat, {"-qs", QString("127.0.0.1:%1").arg(port)});
    QVERIFY(client.waitForStarted());
    QVERIFY(finished.wait(60000));
    const QString out = QString::fromLocal8Bit(client.readAllStandardOutput());
    QVERIFY2(out.contains("Brovanta"), qPrintable(out));
    QVERIFY2(out.contains("v1.0"), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\b0/16\\b")), qPrintable(out));
    // One request, noted by its length field.
    QCOMPARE(server.ListBox1->count(), 1);
    QCOMPARE(server.ListBox1->item(0)->text(), QString("12"));
}

void TestServer::connectGetsAcceptAndFirstFragmentOfARealDemo() {
    REQUIRE_DEMO(path, "e1m3.dem");
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(path);
    QVERIFY(f.Doc.BlockCount() > 1);
    TForm1& server = *f.Form1;
    QVERIFY(server.Listen(0));
    const quint16 port = server.Port();

    TClient c;
    // A data packet and a short datagram get nothing and are not noted.
    c.Send(QByteArray("\x00\x01\x00\x0c\x01\x00\x00\x00\x00\x00\x00\x00", 12), port);
    c.Send(QByteArray("\x80\x00\x00", 3), port);
    c.Send(QByteArray(), port);
    c.Send(Request(1), port);

    const QNetworkDatagram accept = c.Next();
    QVERIFY(accept.isValid());
    QCOMPARE(accept.data(), Accept(port));
    // A client takes data only from the port the accept reply names.
    QCOMPARE(quint16(accept.senderPort()), port);

    // The first block is larger than a datagram: its first 1024 bytes.
    const QNetworkDatagram first = c.Next();
    QVERIFY(first.isValid());
    QCOMPARE(quint16(first.senderPort()), port);
    QVERIFY(f.Doc.Block(0).BlockSize() > 1024);
    QCOMPARE(first.data(), FirstFragment(f.Doc.Block(0)));
    QCOMPARE(Rows(server.ListBox1->model()), QStringList{"12"});
    QVERIFY2(f.StatusText().contains("connected"), qPrintable(f.StatusText()));
    QVERIFY(server.EndGameItem->isEnabled());

    // Its ack brings the next fragment.
    c.Send(QByteArray("\x00\x02\x00\x08\x00\x00\x00\x00", 8), port);
    const QByteArray second = c.Next().data();
    QCOMPARE(second.mid(4, 4), QByteArray("\x00\x00\x00\x01", 4));
    QCOMPARE(second.mid(8, 16), QByteArray(reinterpret_cast<const char*>(f.Doc.Block(0).Bytes().data()) + 1024, 16));

    // Ending the game tells the client.
    server.EndGameItem->trigger();
    QCOMPARE(c.Next().data(), QByteArray("\x00\x10\x00\x09\x00\x00\x00\x00\x02", 9));
    QVERIFY(!server.EndGameItem->isEnabled());
    QCOMPARE(f.StatusText(), QString("Client disconnected"));
    QVERIFY(!c.Socket.hasPendingDatagrams());
}

void TestServer::withoutDemoConnectIsRefused() {
    TEditor e;
    TForm1& server = *e.Form->Form1;
    QVERIFY(server.Listen(0));
    const quint16 port = server.Port();

    // A client gone before its replies come leaves the server as it was.
    {
        TClient gone;
        gone.Send(Request(2), port);
    }
    QVERIFY(QTest::qWaitFor([&] { return server.ListBox1->count() == 1; }, 20000));

    TClient c;
    c.Send(Request(1), port);
    c.Send(Request(2), port);
    // The reply after the refusal is that to the second request.
    QCOMPARE(c.Next().data(), QByteArray("\x80\x00\x00\x15\x82No demo is open\x00", 21));
    const QByteArray info = c.Next().data();
    QCOMPARE(info.size(), 32);
    QCOMPARE(info.left(5), QByteArray("\x80\x00\x00\x20\x83", 5));
    QCOMPARE(info.mid(15, 9), QByteArray("Brovanta", 9));
    QCOMPARE(server.ListBox1->count(), 3);

    // A port that is taken is not shared: the server reports it and hears
    // nothing.
    QUdpSocket other;
    QVERIFY(other.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress));
    QVERIFY(!server.Listen(other.localPort()));
    QCOMPARE(server.Port(), quint16(0));
}

void TestServer::aClientSignsOnAndWatchesUntilAnotherDemoIsOpened() {
    TEditor e;
    TMainForm& f = *e.Form;
    e.Open(e.Write("a.dem", MakeSampleDemo({200, 2})));
    const QString other = e.Write("b.dem", MakeSampleDemo({20, 1}));
    TForm1& server = *f.Form1;
    QVERIFY(server.Listen(0));
    const quint16 port = server.Port();

    // A scripted client: it acks each fragment and answers each sign-on
    // stage with the command that asks for the next.
    TClient c;
    c.Send(Request(1), port);
    QCOMPARE(c.Next().data(), Accept(port));
    const char* const commands[] = {"prespawn", "spawn ", "begin"};
    quint32 sent = 0;
    int stages = 0, game = 0;
    bool disconnected = false;
    QString during;
    while (!disconnected) {
        const QByteArray d = c.Next().data();
        QVERIFY(d.size() >= 8);
        const quint32 seq = quint32(uchar(d[4])) << 24 | quint32(uchar(d[5])) << 16 | uchar(d[6]) << 8 | uchar(d[7]);
        if (d[1] & 0x01) {
            c.Send(QByteArray("\x00\x02\x00\x08", 4) + d.mid(4, 4), port);
            // (a game block with a signon message comes reliably too)
            if (!(d[1] & 0x08) || stages == 3) continue;
            const QByteArray cmd = QByteArray("\x04") + commands[stages++] + '\0';
            const quint16 size = quint16(8 + cmd.size());
            c.Send(QByteArray("\x00\x09", 2) + char(size >> 8) + char(size & 0xff) + char(sent >> 24) +
                       char(sent >> 16) + char(sent >> 8) + char(sent) + cmd,
                   port);
            ++sent;
        } else if (d[1] & 0x10) {
            QCOMPARE(stages, 3);
            if (d.mid(8) == QByteArray("\x02", 1)) {
                disconnected = true;
            } else if (++game == 3) {
                // A few blocks in: the status line tells, and another demo
                // is opened, which ends the game.
                during = f.StatusText();
                QCOMPARE(seq, 2u);
                e.Open(other);
            }
        }
    }
    QVERIFY2(during.startsWith("Client 127.0.0.1:") && during.contains("connected: block"), qPrintable(during));
    // (the status line then gives the load's summary)
    QCOMPARE(server.Server().Game(), nullptr);
    QVERIFY(!server.EndGameItem->isEnabled());
}

void TestServer::requestsDuringALoadWaitUntilItHasLoaded() {
    TEditor e;
    TMainForm& f = *e.Form;
    TForm1& server = *f.Form1;
    QVERIFY(server.Listen(0));
    const quint16 port = server.Port();
    const QString path = e.Write("big.dem", MakeSampleDemo({3000, 6}));

    // While the demo loads, the progress dialog lets window messages
    // through: a connect sent then must not be answered from the half-read
    // document.
    TClient c;
    int updates = 0;
    int rowsDuringLoad = 0;
    bool answeredDuringLoad = false;
    e.Host.OnProgress = [&](int, const std::string&) {
        if (updates++ == 0) c.Send(Request(1), port);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        rowsDuringLoad = std::max(rowsDuringLoad, server.ListBox1->count());
        answeredDuringLoad = answeredDuringLoad || c.Socket.hasPendingDatagrams();
    };
    e.Open(path);
    e.Host.OnProgress = nullptr;
    QVERIFY(updates > 2);
    QCOMPARE(f.Doc.BlockCount(), size_t(3000));
    QCOMPARE(rowsDuringLoad, 0);
    QVERIFY(!answeredDuringLoad);

    QCOMPARE(c.Next().data(), Accept(port));
    const QByteArray p = c.Next().data();
    QCOMPARE(p, FirstFragment(f.Doc.Block(0)));
    QVERIFY(p.size() > 8);
    QCOMPARE(server.ListBox1->count(), 1);
    // The server hears the next request as usual.
    c.Send(Request(2), port);
    QCOMPARE(c.Next().data().size(), 32);
}

void TestServer::rowListKeepsTheLatestThousand() {
    TEditor e;
    TForm1& server = *e.Form->Form1;
    QVERIFY(server.Listen(0));
    const quint16 port = server.Port();
    TClient c;
    // Sent in batches that the socket's buffer holds, each one taken in
    // before the next; command 0 asks for no reply.
    int sent = 0;
    for (int batch = 0; batch < 12; ++batch) {
        for (int k = 0; k < 100; ++k, ++sent)
            c.Send(QByteArray("\x80\x00", 2) + char(sent >> 8) + char(sent & 0xff) + '\0', port);
        const QString last = QString::number(sent - 1);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const int n = server.ListBox1->count();
                return n > 0 && server.ListBox1->item(n - 1)->text() == last;
            },
            20000));
        QCOMPARE(server.ListBox1->count(), std::min(sent, int(kMaxRows)));
    }
    QCOMPARE(server.ListBox1->count(), int(kMaxRows));
    QCOMPARE(server.ListBox1->item(0)->text(), QString::number(sent - int(kMaxRows)));
    QCOMPARE(server.ListBox1->item(int(kMaxRows) - 1)->text(), QString::number(sent - 1));
    QCOMPARE(server.Server().Rows().size(), kMaxRows);
}

QTEST_MAIN(TestServer)
#include "tst_server.moc"

void TestServer::aTakenPortIsToldAndTriedAgainAtTheNextOpen() {
    // Another program holds the port.
    auto other = std::make_unique<QUdpSocket>();
    QVERIFY(other->bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress));
    const quint16 port = other->localPort();
    TEditor e;
    e.Form.reset();
    e.Form = std::make_unique<TMainForm>(e.Host, e.Dialogs, *e.Settings, port);
    TMainForm& f = *e.Form;
    QCOMPARE(f.Form1->Port(), quint16(0));
    QCOMPARE(f.StatusText(), QString::fromStdString(ServerOffText(port)));
    QVERIFY(f.StatusText().contains(QString::number(port)));

    // Still taken: the next Open says what loaded and that the server is off.
    const QString demo = e.Write("a.dem", MakeSampleDemo({12, 1}));
    e.Open(demo);
    QCOMPARE(f.Form1->Port(), quint16(0));
    QVERIFY2(f.StatusText().contains("loaded, 12 blocks"), qPrintable(f.StatusText()));
    QVERIFY(f.StatusText().endsWith(QString::fromStdString(ServerOffText(port))));

    // Free again: the next Open takes it, and the server answers there.
    other.reset();
    e.Open(demo);
    QCOMPARE(f.Form1->Port(), port);
    QVERIFY2(!f.StatusText().contains("server is off"), qPrintable(f.StatusText()));
    TClient c;
    c.Send(Request(char(0x01)), port);
    QCOMPARE(c.Next().data(), Accept(port));
}
