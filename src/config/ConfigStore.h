// Configuration store: the program's INI file, held in memory for the whole
// run and written back whole when the store is destroyed.
//
// The file is used only when it exists as the store is created. Without it
// every getter gives the key's default, every setter is dropped and no file is
// ever created.
#pragma once

#include "config/IniDocument.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

class ConfigStore
{
public:
    // Opens IniPath when it exists (DataModuleCreate).
    explicit ConfigStore(const QString &IniPath);
    // Writes the memory copy back when there is a file (DataModuleDestroy).
    ~ConfigStore();
    ConfigStore(const ConfigStore &) = delete;
    ConfigStore &operator=(const ConfigStore &) = delete;

    // The INI path beside a program: its extension replaced by ".ini", or
    // ".ini" appended when it has none.
    static QString IniPathFor(const QString &ProgramPath);
    // Where the running program keeps its configuration: ConfigurationPath
    // for the running program and the user's configuration folder.
    static QString DefaultIniPath();
    // The configuration file for a program: beside it (IniPathFor) while its
    // folder is writable, as a folder copy or a build has it; otherwise (an
    // installed package) UserDir's file of the same name, made once from the
    // starter configuration beside the program.
    static QString ConfigurationPath(const QString &ProgramPath, const QString &UserDir);
    // The same, with whether the program's folder is writable given.
    static QString ConfigurationPath(const QString &ProgramPath, const QString &UserDir,
                                     bool ProgramFolderWritable);
    // True when files can be made in Folder.
    static bool FolderWritable(const QString &Folder);

    bool HasFile() const { return bool(Ini); }
    QString FilePath() const { return Path; }
    // Set when the file existed but could not be read; the store then runs
    // without a file, so the unreadable file is never overwritten.
    QString LoadError() const { return OpenError; }

    // Writes the memory copy to the file (through a temporary and a rename).
    // True when there is no file to write.
    bool Save(QString *Error = nullptr) const;

    // [Connection]
    int GetConnectionType() const;            // 0 serial, 1 TCP
    void SetConnectionType(int Value);
    QString GetSerialPort() const;            // "COM1"
    void SetSerialPort(const QString &Value);
    int GetBaudRate() const;                  // 9600
    void SetBaudRate(int Value);
    int GetDataBits() const;                  // 8
    void SetDataBits(int Value);
    int GetStopBits() const;                  // 1
    void SetStopBits(int Value);
    int GetParityBits() const;                // 0 none, 1 odd, 2 even
    void SetParityBits(int Value);
    int GetSerialAddress() const;             // 1..31, 99 (or 0) any unit
    void SetSerialAddress(int Value);
    QString GetTcpHostname() const;           // "192.168.1.70"
    void SetTcpHostname(const QString &Value);
    int GetTcpPort() const;                   // 2222
    void SetTcpPort(int Value);
    int GetTcpTimeout() const;                // 70 ticks
    void SetTcpTimeout(int Value);
    int GetSerTimeout() const;                // 60 ticks
    void SetSerTimeout(int Value);
    // "TcpTimeout" when "ConnectionType" is 1, else "SerTimeout".
    int GetActiveTimeout() const;

    // [DeviceFinder]
    QString GetDeviceFinderAddress() const;   // "Address", "192.168.1.255"
    void SetDeviceFinderAddress(const QString &Value);

    // [General]
    char GetDecimalPointChar() const;         // first character; empty reads '.'
    void SetDecimalPointChar(char Value);
    bool GetCommsLoggingEnabled() const;      // false
    void SetCommsLoggingEnabled(bool Value);
    bool GetReviewBeforeWriting() const;      // true: Write Settings lists the changes first
    void SetReviewBeforeWriting(bool Value);
    QString GetCommsLoggingFile() const;      // see DefaultCommsLoggingFile
    void SetCommsLoggingFile(const QString &Value);
    QString GetBackgroundImage() const;       // empty
    void SetBackgroundImage(const QString &Value);

    // [Options]
    bool GetFirstRun() const;                 // true
    void SetFirstRun(bool Value);
    // A link lost without being asked is opened again by itself.
    bool GetReconnectAutomatically() const;   // true
    void SetReconnectAutomatically(bool Value);

    // [Window]: the main window's normal size and place ("Left", "Top",
    // "Width", "Height"; an invalid rectangle when not all are kept) and
    // whether it was maximised ("Maximized", false).
    QRect GetWindowRect() const;
    void SetWindowRect(const QRect &Value);
    bool GetWindowMaximized() const;
    void SetWindowMaximized(bool Value);

    // [Folders]: the folder last used for a kind of file, by its extension
    // ("ris" settings files); empty when none.
    QString GetFileFolder(const QString &Kind) const;
    void SetFileFolder(const QString &Kind, const QString &Value);

    // [Certificate] "Technician": the name last put on a calibration
    // certificate; empty.
    QString GetCertificateTechnician() const;
    void SetCertificateTechnician(const QString &Value);

    // [Terminal] "Command1", "Command2", ...: the commands last sent on the
    // Test page, oldest first, at most MaxTerminalHistory (the window never
    // gives it a passcode command).
    static constexpr int MaxTerminalHistory = 100;
    QStringList GetTerminalHistory() const;
    void SetTerminalHistory(const QStringList &Value);
    // [RecentFiles] "File1", "File2", ...: the settings and log files last
    // opened or saved, most recent first, at most MaxRecentFiles.
    static constexpr int MaxRecentFiles = 8;
    QStringList GetRecentFiles() const;
    void SetRecentFiles(const QStringList &Value);

    // "C:\vZ810.log" on Windows; elsewhere "vZ810.log" beside the program.
    // vZ810.log beside the program while its folder is writable, otherwise in
    // the user's data folder.
    static QString DefaultCommsLoggingFile();

private:
    int ReadInt(const char *Section, const char *Key, int Default) const;
    void WriteInt(const char *Section, const char *Key, int Value);
    QString ReadText(const char *Section, const char *Key, const QString &Default) const;
    void WriteText(const char *Section, const char *Key, const QString &Value);
    // A list as the keys Prefix1, Prefix2, ... of Section; the section holds
    // nothing else.
    QStringList ReadList(const char *Section, const char *Prefix, int Max) const;
    void WriteList(const char *Section, const char *Prefix, int Max, const QStringList &Value);

    QString Path;
    QString OpenError;
    std::unique_ptr<IniDocument> Ini; // none when there is no file
};
