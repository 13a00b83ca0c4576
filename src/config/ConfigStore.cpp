/*
 * Keeps the program's settings in one IniDocument, loaded at construction and written back by the
 * destructor through Save. Without a loaded document (empty path, no file, or a file that failed
 * to load) every Read helper returns its default, every Write helper does nothing and Save
 * succeeds without writing, so a store made on an empty path never touches the disk. The typed
 * getters and setters all pass through ReadInt, ReadText, ReadList and their Write counterparts
 * under fixed section names. The static helpers choose where the file lives: beside the program
 * when that folder can be written, else a per-user copy.
 */
#include "config/ConfigStore.h"

#include "config/FileIo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
// Section names of the file; each getter and setter below uses one key inside one of them.
constexpr const char *Connection = "Connection";
constexpr const char *DeviceFinder = "DeviceFinder";
constexpr const char *General = "General";
constexpr const char *Options = "Options";
constexpr const char *Terminal = "Terminal";
constexpr const char *RecentFiles = "RecentFiles";
constexpr const char *Window = "Window";
constexpr const char *Folders = "Folders";
constexpr const char *Certificate = "Certificate";
} // namespace

ConfigStore::ConfigStore(const QString &IniPath) : Path(IniPath)
{
    // A missing file leaves Ini null, so later setters are dropped and no file is ever created by
    // this store.
    if (!QFileInfo::exists(Path))
        return;
    auto doc = std::make_unique<IniDocument>();
    // A load failure is only warned about; OpenError keeps the message and the store behaves as if
    // there were no file.
    if (!doc->LoadFile(Path, &OpenError)) {
        qWarning().noquote() << OpenError;
        return;
    }
    Ini = std::move(doc);
}

ConfigStore::~ConfigStore()
{
    QString error;
    // Every change reaches the disk only here; a destructor cannot report failure, so the error is
    // just warned about.
    if (!Save(&error))
        qWarning().noquote() << error;
}

QString ConfigStore::IniPathFor(const QString &ProgramPath)
{
    // The suffix after the last dot is replaced: "viewer.exe" gives "viewer.ini", while "viewer",
    // with no suffix, gets ".ini" appended.
    const QFileInfo info(ProgramPath);
    if (info.suffix().isEmpty())
        return ProgramPath + QStringLiteral(".ini");
    return ProgramPath.left(ProgramPath.size() - info.suffix().size()) + QStringLiteral("ini");
}

bool ConfigStore::FolderWritable(const QString &Folder)
{
    // The permission bits alone do not tell (a read-only mount, root): try.
    QTemporaryFile probe(QDir(Folder).filePath(QStringLiteral(".z810-write-test-XXXXXX")));
    // The probe file is removed again when probe goes out of scope, so a successful test leaves
    // nothing behind.
    return probe.open();
}

QString ConfigStore::ConfigurationPath(const QString &ProgramPath, const QString &UserDir)
{
    return ConfigurationPath(ProgramPath, UserDir,
                             FolderWritable(QFileInfo(ProgramPath).absolutePath()));
}

QString ConfigStore::ConfigurationPath(const QString &ProgramPath, const QString &UserDir,
                                      bool ProgramFolderWritable)
{
    const QString beside = IniPathFor(ProgramPath);
    if (ProgramFolderWritable)
        return beside;
    // The per-user file keeps the name it would have beside the program.
    const QString own = QDir(UserDir).filePath(QFileInfo(beside).fileName());
    // The starter copy is made only when the user's file is missing, a file beside the program
    // exists, and UserDir can be created; otherwise own is returned unchanged, and a missing own
    // file means defaults.
    if (!QFileInfo::exists(own) && QFileInfo::exists(beside) && QDir().mkpath(UserDir)) {
        // The starter copy goes through the checked writer as every save does.
        QByteArray starter;
        QString error;
        // Owner read and write are added after the copy so later saves can replace it; a failed
        // read or write is only warned about, and own is still returned.
        if (ReadWholeFile(beside, starter, &error, IniFileMaxBytes) &&
            WriteWholeFile(own, starter, &error))
            QFile::setPermissions(own, QFile::permissions(own) | QFile::WriteOwner | QFile::ReadOwner);
        else
            qWarning().noquote() << error;
    }
    return own;
}

QString ConfigStore::DefaultIniPath()
{
    return ConfigurationPath(QCoreApplication::applicationFilePath(),
                             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString ConfigStore::DefaultCommsLoggingFile()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\vZ810.log");
#else
    // Without an application object the current directory stands in for the program folder; an
    // unwritable folder is replaced by the per-user data folder, created when needed.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QDir::currentPath();
    if (!FolderWritable(dir)) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QDir().mkpath(dir);
    }
    return dir + QStringLiteral("/vZ810.log");
#endif
}

bool ConfigStore::Save(QString *Error) const
{
    // No document means nothing to write, which counts as success.
    if (!Ini)
        return true;
    return Ini->SaveFile(Path, Error);
}

int ConfigStore::ReadInt(const char *Section, const char *Key, int Default) const
{
    return Ini ? Ini->ReadInteger(Section, Key, Default) : Default;
}

void ConfigStore::WriteInt(const char *Section, const char *Key, int Value)
{
    if (Ini)
        Ini->WriteInteger(Section, Key, Value);
}

// Texts of the configuration file are in the system's 8-bit encoding.
QString ConfigStore::ReadText(const char *Section, const char *Key, const QString &Default) const
{
    if (!Ini)
        return Default;
    // A key that is present but empty gives an empty text; only a missing key gives Default.
    const std::optional<QByteArray> v = Ini->Value(Section, Key);
    return v ? QString::fromLocal8Bit(*v) : Default;
}

void ConfigStore::WriteText(const char *Section, const char *Key, const QString &Value)
{
    if (Ini)
        Ini->WriteString(Section, Key, Value.toLocal8Bit());
}

QStringList ConfigStore::ReadList(const char *Section, const char *Prefix, int Max) const
{
    QStringList out;
    // Keys are numbered from 1 and reading stops at the first missing or empty one, so File1,
    // File2 and File4 give two entries.
    for (int i = 1; i <= Max; ++i) {
        const QString v = ReadText(Section, (Prefix + QByteArray::number(i)).constData(), QString());
        if (v.isEmpty())
            break;
        out << v;
    }
    return out;
}

void ConfigStore::WriteList(const char *Section, const char *Prefix, int Max, const QStringList &Value)
{
    if (!Ini)
        return;
    // Erasing first stops old entries above the new count from surviving: two files written over
    // five leave File1 and File2 only. Items past Max are dropped, and an empty item is written
    // but ends the list when it is read back.
    Ini->EraseSection(Section);
    for (int i = 0; i < Value.size() && i < Max; ++i)
        WriteText(Section, (Prefix + QByteArray::number(i + 1)).constData(), Value[i]);
}

QStringList ConfigStore::GetTerminalHistory() const { return ReadList(Terminal, "Command", MaxTerminalHistory); }
// Newest last: with five more entries than MaxTerminalHistory the first five are dropped, whereas
// SetRecentFiles keeps the first MaxRecentFiles through WriteList's bound.
void ConfigStore::SetTerminalHistory(const QStringList &Value)
{
    // The newest are kept.
    WriteList(Terminal, "Command", MaxTerminalHistory, Value.mid(qMax(0, Value.size() - MaxTerminalHistory)));
}
QStringList ConfigStore::GetRecentFiles() const { return ReadList(RecentFiles, "File", MaxRecentFiles); }
void ConfigStore::SetRecentFiles(const QStringList &Value) { WriteList(RecentFiles, "File", MaxRecentFiles, Value); }

int ConfigStore::GetConnectionType() const { return ReadInt(Connection, "ConnectionType", 0); }
void ConfigStore::SetConnectionType(int Value) { WriteInt(Connection, "ConnectionType", Value); }
QString ConfigStore::GetSerialPort() const { return ReadText(Connection, "SerialPort", QStringLiteral("COM1")); }
void ConfigStore::SetSerialPort(const QString &Value) { WriteText(Connection, "SerialPort", Value); }
int ConfigStore::GetBaudRate() const { return ReadInt(Connection, "BaudRate", 9600); }
void ConfigStore::SetBaudRate(int Value) { WriteInt(Connection, "BaudRate", Value); }
int ConfigStore::GetDataBits() const { return ReadInt(Connection, "DataBits", 8); }
void ConfigStore::SetDataBits(int Value) { WriteInt(Connection, "DataBits", Value); }
int ConfigStore::GetStopBits() const { return ReadInt(Connection, "StopBits", 1); }
void ConfigStore::SetStopBits(int Value) { WriteInt(Connection, "StopBits", Value); }
int ConfigStore::GetParityBits() const { return ReadInt(Connection, "ParityBits", 0); }
void ConfigStore::SetParityBits(int Value) { WriteInt(Connection, "ParityBits", Value); }
int ConfigStore::GetSerialAddress() const { return ReadInt(Connection, "SerialAddress", 0); }
void ConfigStore::SetSerialAddress(int Value) { WriteInt(Connection, "SerialAddress", Value); }
QString ConfigStore::GetTcpHostname() const { return ReadText(Connection, "TcpHostname", QStringLiteral("192.168.1.70")); }
void ConfigStore::SetTcpHostname(const QString &Value) { WriteText(Connection, "TcpHostname", Value); }
int ConfigStore::GetTcpPort() const { return ReadInt(Connection, "TcpPort", 2222); }
void ConfigStore::SetTcpPort(int Value) { WriteInt(Connection, "TcpPort", Value); }
int ConfigStore::GetTcpTimeout() const { return ReadInt(Connection, "TcpTimeout", 70); }
void ConfigStore::SetTcpTimeout(int Value) { WriteInt(Connection, "TcpTimeout", Value); }
int ConfigStore::GetSerTimeout() const { return ReadInt(Connection, "SerTimeout", 60); }
void ConfigStore::SetSerTimeout(int Value) { WriteInt(Connection, "SerTimeout", Value); }

int ConfigStore::GetActiveTimeout() const
{
    // ConnectionType 1 selects TcpTimeout; any other value selects SerTimeout.
    return GetConnectionType() == 1 ? GetTcpTimeout() : GetSerTimeout();
}

QString ConfigStore::GetDeviceFinderAddress() const { return ReadText(DeviceFinder, "Address", QStringLiteral("192.168.1.255")); }
void ConfigStore::SetDeviceFinderAddress(const QString &Value) { WriteText(DeviceFinder, "Address", Value); }

char ConfigStore::GetDecimalPointChar() const
{
    if (!Ini)
        return '.';
    // Only the first byte is used; an empty value falls back to '.'.
    const QByteArray v = Ini->ReadString(General, "DecimalPointChar", ".");
    return v.isEmpty() ? '.' : v.front();
}

void ConfigStore::SetDecimalPointChar(char Value)
{
    if (Ini)
        Ini->WriteString(General, "DecimalPointChar", QByteArray(1, Value));
}

bool ConfigStore::GetCommsLoggingEnabled() const { return ReadInt(General, "CommsLoggingEnabled", 0) != 0; }
void ConfigStore::SetCommsLoggingEnabled(bool Value) { WriteInt(General, "CommsLoggingEnabled", Value ? 1 : 0); }
bool ConfigStore::GetReviewBeforeWriting() const { return ReadInt(General, "ReviewBeforeWriting", 1) != 0; }
void ConfigStore::SetReviewBeforeWriting(bool Value) { WriteInt(General, "ReviewBeforeWriting", Value ? 1 : 0); }
QString ConfigStore::GetCommsLoggingFile() const { return ReadText(General, "CommsLoggingFile", DefaultCommsLoggingFile()); }
void ConfigStore::SetCommsLoggingFile(const QString &Value) { WriteText(General, "CommsLoggingFile", Value); }
QString ConfigStore::GetBackgroundImage() const { return ReadText(General, "BackgroundImage", QString()); }
void ConfigStore::SetBackgroundImage(const QString &Value) { WriteText(General, "BackgroundImage", Value); }

bool ConfigStore::GetFirstRun() const { return ReadInt(Options, "FirstRun", 1) != 0; }
void ConfigStore::SetFirstRun(bool Value) { WriteInt(Options, "FirstRun", Value ? 1 : 0); }
bool ConfigStore::GetReconnectAutomatically() const { return ReadInt(Options, "ReconnectAutomatically", 1) != 0; }
void ConfigStore::SetReconnectAutomatically(bool Value) { WriteInt(Options, "ReconnectAutomatically", Value ? 1 : 0); }

QRect ConfigStore::GetWindowRect() const
{
    // The smallest int marks a missing Left or Top, since any other value, negatives included, can
    // be a real position; a width or height of zero or less also gives the null QRect, meaning no
    // saved geometry.
    constexpr int None = -2147483647 - 1;
    const int left = ReadInt(Window, "Left", None);
    const int top = ReadInt(Window, "Top", None);
    const int width = ReadInt(Window, "Width", 0);
    const int height = ReadInt(Window, "Height", 0);
    if (left == None || top == None || width <= 0 || height <= 0)
        return QRect();
    return QRect(left, top, width, height);
}

void ConfigStore::SetWindowRect(const QRect &Value)
{
    WriteInt(Window, "Left", Value.left());
    WriteInt(Window, "Top", Value.top());
    WriteInt(Window, "Width", Value.width());
    WriteInt(Window, "Height", Value.height());
}

bool ConfigStore::GetWindowMaximized() const { return ReadInt(Window, "Maximized", 0) != 0; }
void ConfigStore::SetWindowMaximized(bool Value) { WriteInt(Window, "Maximized", Value ? 1 : 0); }

QString ConfigStore::GetFileFolder(const QString &Kind) const
{
    // Kind, converted to Latin-1, is the key itself, so the Folders section holds one key per
    // kind.
    return ReadText(Folders, Kind.toLatin1().constData(), QString());
}

void ConfigStore::SetFileFolder(const QString &Kind, const QString &Value)
{
    WriteText(Folders, Kind.toLatin1().constData(), Value);
}

QString ConfigStore::GetCertificateTechnician() const { return ReadText(Certificate, "Technician", QString()); }

void ConfigStore::SetCertificateTechnician(const QString &Value) { WriteText(Certificate, "Technician", Value); }
