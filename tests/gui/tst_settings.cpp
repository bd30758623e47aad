// The settings store's registry rules and the placement of the windows.
#include <QMdiArea>

#include "app/ui/blocks.h"
#include "app/ui/msgs.h"
#include "sidewindows/ui/sounds.h"
#include "scripted.h"

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void registryRules();
    void storedNumbers_data();
    void storedNumbers();
    void placementRestoredAndStored();
    void debugSettingReachesTheReader();
};

void TestSettings::registryRules() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    {
        TSettingsStore s(ini);
        s.WriteString("Config", "SplitSize", "500");
        s.WriteString("MainWindow", "Width", "0x190");
        s.WriteString("MainWindow", "Height", "tall");
        s.WriteString("Config", "Quake", "c:\\quake, the game");
        s.WriteInteger("Config", "Debug", 1);
        s.Flush();
    }
    TSettingsStore s(ini);
    // Names compare without regard to case: the value written as SplitSize
    // is read as Splitsize, and a write under another spelling replaces it.
    QCOMPARE(s.ReadInteger("config", "Splitsize", 32497), 500);
    s.WriteString("CONFIG", "splitSIZE", "600");
    QCOMPARE(s.ReadInteger("Config", "SplitSize", 32497), 600);
    QCOMPARE(s.ReadInteger("MainWindow", "Width", 200), 400);
    QCOMPARE(s.ReadInteger("MainWindow", "Height", 320), 320);
    QCOMPARE(s.ReadInteger("MainWindow", "Top", 0), 0);
    QCOMPARE(s.ReadInteger("NoSuchKey", "Top", 7), 7);
    QCOMPARE(s.ReadString("Config", "Quake", "c:\\quake"), QString("c:\\quake, the game"));
    QCOMPARE(s.ReadString("Config", "GameDir", "none"), QString("none"));
    QVERIFY(s.ReadBool("Config", "Debug", false));
    QVERIFY(!s.ReadBool("Config", "Missing", false));
}

void TestSettings::storedNumbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // -7 stands for "not a number": the default comes back.
    QTest::newRow("decimal") << "500" << 500;
    QTest::newRow("blanks before, sign") << " \t-12" << -12;
    QTest::newRow("plus sign") << "+3" << 3;
    QTest::newRow("hexadecimal 0x") << "0x190" << 400;
    QTest::newRow("hexadecimal 0X, upper digits") << "0XFF" << 255;
    QTest::newRow("hexadecimal $") << "$10" << 16;
    QTest::newRow("hexadecimal, whole pattern") << "0xFFFFFFFF" << -1;
    QTest::newRow("negative hexadecimal") << "-0x10" << -16;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("too large") << "2147483648" << -7;
    QTest::newRow("hexadecimal too large") << "0x100000000" << -7;
    QTest::newRow("empty") << "" << -7;
    QTest::newRow("blanks only") << "  " << -7;
    QTest::newRow("word") << "tall" << -7;
    QTest::newRow("trailing letters") << "12a" << -7;
    QTest::newRow("trailing blank") << "12 " << -7;
    QTest::newRow("prefix alone") << "0x" << -7;
    QTest::newRow("two signs") << "--5" << -7;
    QTest::newRow("sign after prefix") << "0x-5" << -7;
    QTest::newRow("decimal point") << "1.5" << -7;
}

void TestSettings::storedNumbers() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QTemporaryDir dir;
    TSettingsStore s(dir.filePath("n.ini"));
    s.WriteString("Config", "N", text);
    QCOMPARE(s.ReadInteger("Config", "N", -7), value);
    QCOMPARE(s.ReadBool("Config", "N", false), value != 0 && value != -7);
}

void TestSettings::placementRestoredAndStored() {
    QTemporaryDir keep;
    const QString ini = keep.filePath("brovanta.ini");
    {
        TSettingsStore s(ini);
        s.WriteString("MainWindow", "Left", "30");
        s.WriteString("MainWindow", "Top", "20");
        s.WriteString("MainWindow", "Width", "900");
        s.WriteString("MainWindow", "Height", "640");
        s.WriteString("BlocksWindow", "Left", "10");
        s.WriteString("BlocksWindow", "Top", "15");
        s.WriteString("BlocksWindow", "Width", "0x190");
        s.WriteString("BlocksWindow", "Height", "300");
        s.WriteString("msgswindow", "WindowState", "1");
        s.Flush();
    }
    {
        TSettingsStore s(ini);
        TScriptHost host;
        TScriptDialogs dialogs;
        TMainForm f(host, dialogs, s);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.size(), QSize(900, 640));
        QCOMPARE(f.frmBlocks->geometry(), QRect(10, 15, 400, 300));
        QVERIFY(f.frmMsgs->isMinimized());
        // Windows without stored values: 0, 0, 200 by 320.
        QCOMPARE(f.frmSounds->geometry(), QRect(0, 0, 200, 320));
        f.frmBlocks->setGeometry(40, 50, 260, 280);
        f.frmSounds->showMaximized();
        f.resize(950, 660);
    }
    TSettingsStore s(ini);
    QCOMPARE(s.ReadInteger("BlocksWindow", "Left", 0), 40);
    QCOMPARE(s.ReadInteger("BlocksWindow", "Top", 0), 50);
    QCOMPARE(s.ReadInteger("BlocksWindow", "Width", 0), 260);
    QCOMPARE(s.ReadInteger("BlocksWindow", "Height", 0), 280);
    QCOMPARE(s.ReadInteger("BlocksWindow", "WindowState", -1), 0);
    QCOMPARE(s.ReadInteger("MsgsWindow", "WindowState", -1), 1);
    // A maximised window keeps the placement it returns to.
    QCOMPARE(s.ReadInteger("SoundWindow", "WindowState", -1), 2);
    QCOMPARE(s.ReadInteger("SoundWindow", "Width", 0), 200);
    QCOMPARE(s.ReadInteger("MainWindow", "Width", 0), 950);
    QCOMPARE(s.ReadInteger("MainWindow", "Height", 0), 660);
    for (const char* key : {"EditWindow", "ModelsWindow", "EntitiesWindow", "ViewWindow"})
        QVERIFY2(s.ReadInteger(key, "Height", 0) == 320, key);
}

void TestSettings::debugSettingReachesTheReader() {
    // The same demo read with Debug mode off and on: the setting changes
    // captions, so at least one message row must differ.
    QStringList captions[2];
    for (int debug = 0; debug < 2; ++debug) {
        TEditor e([debug](TSettingsStore& s) { s.WriteInteger("Config", "Debug", debug); });
        e.Open(e.Write("s.dem", MakeSampleDemo({30, 3})));
        const TDemoDocument& doc = e.Form->Doc;
        for (size_t b = 0; b < doc.BlockCount(); ++b)
            for (size_t i = 0; i < doc.Block(b).MsgCount(); ++i) {
                const std::string_view c = doc.Block(b).Caption(i);
                captions[debug] << QString::fromUtf8(c.data(), qsizetype(c.size()));
            }
    }
    QCOMPARE(captions[0].size(), captions[1].size());
    QVERIFY(captions[0] != captions[1]);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
