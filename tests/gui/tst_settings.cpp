// The settings store's registry rules and the placement of the windows.
#include <QMdiArea>

#include "app/blocks.h"
#include "app/msgs.h"
#include "sidewindows/sounds.h"
#include "scripted.h"

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void registryRules();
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
        for (const auto& row : e.Form->Doc.Blocks)
            for (const auto& m : row.Block->Msgs()) captions[debug] << QString::fromStdString(m->Caption.str());
    }
    QCOMPARE(captions[0].size(), captions[1].size());
    QVERIFY(captions[0] != captions[1]);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
