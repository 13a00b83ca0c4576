// The configuration store: keys, defaults, the file's presence and write-back.
#include "config/ConfigStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Each test gets a fresh temporary directory that is removed afterwards. IniPath names a file in
// it that exists only if the test creates it.
class StoreTest : public testing::Test
{
protected:
    QString IniPath() const { return Dir.filePath("Z810Viewer.ini"); }

    void WriteIni(const QByteArray &bytes) const
    {
        QFile f(IniPath());
        // An ASSERT in a void helper returns only from the helper, so the test goes on after a
        // failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed and flushed when f leaves scope, before any store reads it.
        f.write(bytes);
    }

    QByteArray ReadIni() const
    {
        QFile f(IniPath());
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; a failed open gives an empty result.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir Dir;
};

// Every key: its default, a value to write, and how to read and write it.
struct Key
{
    const char *name;
    std::function<QString(const ConfigStore &)> get;
    std::function<void(ConfigStore &)> set;
    QString defaultValue;
    // What get returns after set when the write is kept; defaultValue is what it returns before,
    // or when the write is dropped.
    QString written;
    QByteArray line; // as it appears in the file
};

std::vector<Key> Keys()
{
    // Converts the int and bool getters to text so every key compares as a QString; bools read as
    // "0" or "1".
    auto i = [](int v) { return QString::number(v); };
    return {
        {"ConnectionType", [i](const ConfigStore &s) { return i(s.GetConnectionType()); },
         [](ConfigStore &s) { s.SetConnectionType(1); }, "0", "1", "[Connection]ConnectionType=1"},
        {"SerialPort", [](const ConfigStore &s) { return s.GetSerialPort(); },
         [](ConfigStore &s) { s.SetSerialPort("/dev/ttyUSB0"); }, "COM1", "/dev/ttyUSB0",
         "[Connection]SerialPort=/dev/ttyUSB0"},
        {"BaudRate", [i](const ConfigStore &s) { return i(s.GetBaudRate()); },
         [](ConfigStore &s) { s.SetBaudRate(115200); }, "9600", "115200", "[Connection]BaudRate=115200"},
        {"DataBits", [i](const ConfigStore &s) { return i(s.GetDataBits()); },
         [](ConfigStore &s) { s.SetDataBits(7); }, "8", "7", "[Connection]DataBits=7"},
        {"StopBits", [i](const ConfigStore &s) { return i(s.GetStopBits()); },
         [](ConfigStore &s) { s.SetStopBits(2); }, "1", "2", "[Connection]StopBits=2"},
        {"ParityBits", [i](const ConfigStore &s) { return i(s.GetParityBits()); },
         [](ConfigStore &s) { s.SetParityBits(2); }, "0", "2", "[Connection]ParityBits=2"},
        {"SerialAddress", [i](const ConfigStore &s) { return i(s.GetSerialAddress()); },
         [](ConfigStore &s) { s.SetSerialAddress(99); }, "0", "99", "[Connection]SerialAddress=99"},
        {"TcpHostname", [](const ConfigStore &s) { return s.GetTcpHostname(); },
         [](ConfigStore &s) { s.SetTcpHostname("indicator.local"); }, "192.168.1.70",
         "indicator.local", "[Connection]TcpHostname=indicator.local"},
        {"TcpPort", [i](const ConfigStore &s) { return i(s.GetTcpPort()); },
         [](ConfigStore &s) { s.SetTcpPort(4001); }, "2222", "4001", "[Connection]TcpPort=4001"},
        {"TcpTimeout", [i](const ConfigStore &s) { return i(s.GetTcpTimeout()); },
         [](ConfigStore &s) { s.SetTcpTimeout(25); }, "70", "25", "[Connection]TcpTimeout=25"},
        {"SerTimeout", [i](const ConfigStore &s) { return i(s.GetSerTimeout()); },
         [](ConfigStore &s) { s.SetSerTimeout(30); }, "60", "30", "[Connection]SerTimeout=30"},
        {"DeviceFinder Address", [](const ConfigStore &s) { return s.GetDeviceFinderAddress(); },
         [](ConfigStore &s) { s.SetDeviceFinderAddress("10.255.255.255"); }, "192.168.1.255",
         "10.255.255.255", "[DeviceFinder]Address=10.255.255.255"},
        {"DecimalPointChar", [](const ConfigStore &s) { return QString(QLatin1Char(s.GetDecimalPointChar())); },
         [](ConfigStore &s) { s.SetDecimalPointChar(','); }, ".", ",", "[General]DecimalPointChar=,"},
        {"CommsLoggingEnabled", [i](const ConfigStore &s) { return i(s.GetCommsLoggingEnabled()); },
         [](ConfigStore &s) { s.SetCommsLoggingEnabled(true); }, "0", "1",
         "[General]CommsLoggingEnabled=1"},
        {"ReviewBeforeWriting", [i](const ConfigStore &s) { return i(s.GetReviewBeforeWriting()); },
         [](ConfigStore &s) { s.SetReviewBeforeWriting(false); }, "1", "0",
         "[General]ReviewBeforeWriting=0"},
        {"CommsLoggingFile", [](const ConfigStore &s) { return s.GetCommsLoggingFile(); },
         [](ConfigStore &s) { s.SetCommsLoggingFile("/tmp/traffic.log"); },
         ConfigStore::DefaultCommsLoggingFile(), "/tmp/traffic.log",
         "[General]CommsLoggingFile=/tmp/traffic.log"},
        {"BackgroundImage", [](const ConfigStore &s) { return s.GetBackgroundImage(); },
         [](ConfigStore &s) { s.SetBackgroundImage("face.jpg"); }, "", "face.jpg",
         "[General]BackgroundImage=face.jpg"},
        {"FirstRun", [i](const ConfigStore &s) { return i(s.GetFirstRun()); },
         [](ConfigStore &s) { s.SetFirstRun(false); }, "1", "0", "[Options]FirstRun=0"},
    };
}

// Section of each line above, for finding it in the written file.
QByteArray SectionText(const QByteArray &fileText, const QByteArray &section)
{
    // Returns the text from the first match of section up to the next line that starts with '[',
    // or all the rest when none follows. The match is case-sensitive, so the section names must be
    // written exactly as listed.
    const qsizetype start = fileText.indexOf(section);
    if (start < 0)
        return {};
    const qsizetype next = fileText.indexOf("\n[", start + 1);
    return fileText.mid(start, next < 0 ? -1 : next - start);
}

TEST_F(StoreTest, NoFileGivesDefaultsDropsWritesAndCreatesNothing)
{
    {
        // The store lives in its own block so that its destructor has run before the directory is
        // checked; the later tests show that the destructor writes back.
        ConfigStore store(IniPath());
        EXPECT_FALSE(store.HasFile());
        for (const Key &k : Keys()) {
            EXPECT_EQ(k.get(store), k.defaultValue) << k.name;
            k.set(store);
            EXPECT_EQ(k.get(store), k.defaultValue) << k.name << " after a write";
        }
        // 60 is the SerTimeout default. With connection type 0 the active timeout follows
        // SerTimeout, while type 1 makes it follow TcpTimeout (25 in the next test).
        EXPECT_EQ(store.GetActiveTimeout(), 60);
        // Save reports success even though nothing is written without a file.
        EXPECT_TRUE(store.Save());
    }
    EXPECT_FALSE(QFile::exists(IniPath()));
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(StoreTest, EmptyFileGivesDefaultsAndKeepsEveryWrite)
{
    // An empty file counts as present, so the writes are kept and written back.
    WriteIni("");
    {
        ConfigStore store(IniPath());
        ASSERT_TRUE(store.HasFile());
        for (const Key &k : Keys()) {
            EXPECT_EQ(k.get(store), k.defaultValue) << k.name;
            k.set(store);
            EXPECT_EQ(k.get(store), k.written) << k.name << " read back in the same run";
        }
    }
    // Written back at the end, each key in its section.
    const QByteArray text = ReadIni();
    for (const Key &k : Keys()) {
        // Splits "[Connection]ConnectionType=1" into the section "[Connection]" and the line
        // "ConnectionType=1". Each key must end in CRLF inside its own section of the new file.
        const QByteArray section = k.line.left(k.line.indexOf(']') + 1);
        const QByteArray line = k.line.mid(section.size());
        EXPECT_TRUE(SectionText(text, section).contains(line + "\r\n")) << k.name << "\n" << text.constData();
    }
    // The next run reads them.
    ConfigStore next(IniPath());
    for (const Key &k : Keys())
        EXPECT_EQ(k.get(next), k.written) << k.name;
}

TEST_F(StoreTest, NamesMatchWithoutLetterCaseAndUnknownContentIsKept)
{
    // Section and key names in mixed letter case, spaces around '=', an unknown key, an unknown
    // section, comments, a blank line and LF endings.
    const QByteArray before = "; written by hand\n"
                              "[CONNECTION]\n"
                              "tcphostname = 10.0.0.5\n"
                              "TCPTIMEOUT=25\n"
                              "connectiontype=1\n"
                              "Favourite=yes\n"
                              "\n"
                              "[Plugins]\n"
                              "; keep this\n"
                              "a=1\n"
                              "[general]\n"
                              "decimalpointchar=\n";
    WriteIni(before);
    {
        ConfigStore store(IniPath());
        EXPECT_EQ(store.GetTcpHostname(), "10.0.0.5");
        EXPECT_EQ(store.GetTcpTimeout(), 25);
        EXPECT_EQ(store.GetConnectionType(), 1);
        EXPECT_EQ(store.GetActiveTimeout(), 25);
        EXPECT_EQ(store.GetDecimalPointChar(), '.'); // present but empty
        store.SetTcpHostname("10.0.0.6");
        store.SetDecimalPointChar(',');
    }
    // Only the two changed lines differ: the value is replaced, the name keeps its case, the
    // spaces around '=' are gone, and everything else stays byte for byte.
    EXPECT_EQ(ReadIni(), QByteArray("; written by hand\n"
                                    "[CONNECTION]\n"
                                    "tcphostname=10.0.0.6\n"
                                    "TCPTIMEOUT=25\n"
                                    "connectiontype=1\n"
                                    "Favourite=yes\n"
                                    "\n"
                                    "[Plugins]\n"
                                    "; keep this\n"
                                    "a=1\n"
                                    "[general]\n"
                                    "decimalpointchar=,\n"));
}

TEST_F(StoreTest, UnchangedFileIsWrittenBackAsItWas)
{
    // CRLF endings and the spaces in "x = 1 " survive, because nothing was changed.
    const QByteArray before = "[General]\r\nBackgroundImage=face.bmp\r\n[Mine]\r\nx = 1 \r\n";
    WriteIni(before);
    { ConfigStore store(IniPath()); }
    EXPECT_EQ(ReadIni(), before);
    // Only the ini file remains, so writing back leaves no temporary or backup file.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{"Z810Viewer.ini"});
}

TEST_F(StoreTest, ValueForms)
{
    // "abc" and an empty value read as their defaults, ",x" yields its first character, and 2
    // counts as true. ConnectionType is absent, so the active timeout is the SerTimeout default of
    // 60.
    WriteIni("[Connection]\nTcpPort=abc\nBaudRate=\nDataBits=7\n"
             "[General]\nDecimalPointChar=,x\nCommsLoggingEnabled=2\n[Options]\nFirstRun=0\n");
    ConfigStore store(IniPath());
    EXPECT_EQ(store.GetTcpPort(), 2222);   // unreadable integer reads as the default
    EXPECT_EQ(store.GetBaudRate(), 9600);
    EXPECT_EQ(store.GetDataBits(), 7);
    EXPECT_EQ(store.GetDecimalPointChar(), ',');
    EXPECT_TRUE(store.GetCommsLoggingEnabled()); // non-zero is true
    EXPECT_FALSE(store.GetFirstRun());
    EXPECT_EQ(store.GetActiveTimeout(), 60);
}

TEST_F(StoreTest, SaveWritesNow)
{
    WriteIni("[Options]\nFirstRun=1\n");
    ConfigStore store(IniPath());
    store.SetFirstRun(false);
    QString error;
    ASSERT_TRUE(store.Save(&error)) << error.toStdString();
    // The store is still alive here, so this content comes from Save, not from the destructor. The
    // file's LF endings are kept.
    EXPECT_EQ(ReadIni(), "[Options]\nFirstRun=0\n");
}

TEST_F(StoreTest, UnreadableFileIsNeverOverwritten)
{
    // A directory at the path makes the file unreadable: there is no file, a load error is set and
    // writes are dropped. The directory is still there after the store is destroyed.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("Z810Viewer.ini")); // exists, cannot be read as a file
    {
        ConfigStore store(IniPath());
        EXPECT_FALSE(store.HasFile());
        EXPECT_FALSE(store.LoadError().isEmpty());
        store.SetTcpPort(1);
        EXPECT_EQ(store.GetTcpPort(), 2222);
    }
    EXPECT_TRUE(QFileInfo(IniPath()).isDir());
}

TEST(StorePaths, IniBesideTheProgram)
{
    const struct { const char *program; const char *ini; } cases[] = {
        {"/opt/z810/Z810Viewer", "/opt/z810/Z810Viewer.ini"},
        {"C:/Tools/Z810Viewer.exe", "C:/Tools/Z810Viewer.ini"},
        {"/home/a.b/viewer", "/home/a.b/viewer.ini"},
        {"/x/prog.v2.bin", "/x/prog.v2.ini"},
    };
    // Only the last suffix of the file name is replaced, as in prog.v2.bin to prog.v2.ini. A dot
    // in a directory name is ignored, and a name without a suffix gets ".ini" appended.
    for (const auto &c : cases)
        EXPECT_EQ(ConfigStore::IniPathFor(c.program), c.ini);
    // DefaultIniPath is checked against the running program's full path with ".ini" appended.
    EXPECT_EQ(ConfigStore::DefaultIniPath(), QCoreApplication::applicationFilePath() + ".ini");
#ifndef Q_OS_WIN
    // Outside Windows the log file sits beside the program; on Windows it is a fixed path at the
    // drive root.
    EXPECT_EQ(ConfigStore::DefaultCommsLoggingFile(), QCoreApplication::applicationDirPath() + "/vZ810.log");
#else
    EXPECT_EQ(ConfigStore::DefaultCommsLoggingFile(), "C:\\vZ810.log");
#endif
}

} // namespace
