// The local game server on a real socket: a real query client lists it,
// a connect gets the accept reply and the first block of the loaded demo,
// and requests that come while a demo loads wait until it has loaded.
// Every server here listens on a free loopback port.
#include <QListWidget>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUdpSocket>

#include "scripted.h"
#include "server/responder.h"
#include "server/ui/qserv.h"

namespace {

// What a real client sends: the control header, the command, "QUAKE" and
// the network protocol version.
QByteArray Request(char command) {
    return QByteArray("\x80\x00\x00\x0c", 4) + command + QByteArray("QUAKE\x00\x03", 7);
}

quint16 Big16(const QByteArray& d, int at) { return quint16((uchar(d[at]) << 8) | uchar(d[at + 1])); }

// A client socket on a free loopback port.
struct TClient {
    QUdpSocket Socket;
    TClient() { Socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    void Send(const QByteArray& d, quint16 port) { Socket.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port); }
    // The next datagram; an invalid one when none came (the wait only
    // keeps a broken server from hanging the test).
    QNetworkDatagram Next() {
        if (!QTest::qWaitFor([this] { return Socket.hasPendingDatagrams(); }, 20000)) return {};
        return Socket.receiveDatagram();
    }
};

QByteArray Accept(quint16 port) {
    return QByteArray("\x80\x00\x00\x09\x81", 5) + char(port & 0xff) + char(port >> 8) + QByteArray(2, '\0');
}

}  // namespace

class TestServer : public QObject {
    Q_OBJECT
private slots:
    void serverWindowIsHiddenAndCreatedLast();
    void queryClientListsTheServer();
    void connectGetsAcceptAndFirstBlockOfARealDemo();
    void withoutDemoConnectGetsTheAcceptReplyOnly();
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

void TestServer::connectGetsAcceptAndFirstBlockOfARealDemo() {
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

    const QNetworkDatagram block = c.Next();
    QVERIFY(block.isValid());
    QCOMPARE(quint16(block.senderPort()), port);
    const QByteArray p = block.data();
    QVERIFY(p.size() > 8);
    QVERIFY(size_t(p.size()) <= kPacketSize);
    QCOMPARE(Big16(p, 0), quint16(0x0009));
    QCOMPARE(Big16(p, 2), quint16(p.size()));
    QCOMPARE(QByteArray(p.constData() + 4, 4), QByteArray(4, '\0'));

    // The messages are the first block's from its start, cut after a whole
    // message, and the next one would not have fitted.
    const TMessageBlock& first = f.Doc.Block(0);
    QVERIFY(first.BlockSize() > int(kPacketSize - 8));
    const qsizetype sent = p.size() - 8;
    QCOMPARE(p.mid(8), QByteArray(reinterpret_cast<const char*>(first.Bytes().data()), sent));
    bool boundary = false;
    size_t next = 0;
    first.ForEachMsg([&](int, size_t offset, size_t len) {
        if (offset == size_t(sent)) {
            boundary = true;
            next = len;
        }
    });
    QVERIFY(boundary);
    QVERIFY(size_t(sent) + next > kPacketSize - 8);

    QCOMPARE(Rows(server.ListBox1->model()), QStringList{"12"});
}

void TestServer::withoutDemoConnectGetsTheAcceptReplyOnly() {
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
    // The reply after the accept is that to the second request.
    QCOMPARE(c.Next().data(), Accept(port));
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
    const TDatagram expected = BlockPacket(f.Doc.Block(0));
    QCOMPARE(p, QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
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
        QVERIFY(QTest::qWaitFor([&] {
            const int n = server.ListBox1->count();
            return n > 0 && server.ListBox1->item(n - 1)->text() == last;
        }, 20000));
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
