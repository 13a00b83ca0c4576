// Version information of a program file: the ten standard strings of its
// version resource and the four parts of its file version.
//
// On Windows the resource is read from the file. Elsewhere programs carry no
// resource: the build compiles the same values into the program (generated
// header), and those are the information of the running program's own file.
#pragma once

#include <QString>

class VersionInfo
{
public:
    // Text of every property that the file does not provide.
    static const QString NotAvailable; // "<info not available>"

    // Reads the running program's own file.
    VersionInfo();
    explicit VersionInfo(const QString &FileName);

    // Fills all fourteen properties from FileName's version information, or
    // sets them all to NotAvailable when it has none.
    void GetInfo(const QString &FileName);

    // The ten strings in resource order, as read from a version resource.
    struct Strings
    {
        QString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
            LegalTradeMarks, OriginalFilename, ProductName, ProductVersion, Comments;
    };
    // The strings built into this program.
    static Strings BuiltInStrings();
    // Takes the ten strings and splits FileVersion at "." (else at ",") into
    // MajorVersion, MinorVersion, Release and Build.
    void SetStrings(const Strings &Values);
    void SetNotAvailable();

    QString CompanyName() const { return m_companyName; }
    QString FileDescription() const { return m_fileDescription; }
    QString FileVersion() const { return m_fileVersion; }
    QString Internalname() const { return m_internalname; }
    QString LegalCopyright() const { return m_legalCopyright; }
    QString LegalTradeMarks() const { return m_legalTradeMarks; }
    QString OriginalFilename() const { return m_originalFilename; }
    QString ProductName() const { return m_productName; }
    QString ProductVersion() const { return m_productVersion; }
    QString Comments() const { return m_comments; }
    QString MajorVersion() const { return m_majorVersion; }
    QString MinorVersion() const { return m_minorVersion; }
    QString Release() const { return m_release; }
    QString Build() const { return m_build; }

private:
    QString m_companyName, m_fileDescription, m_fileVersion, m_internalname, m_legalCopyright,
        m_legalTradeMarks, m_originalFilename, m_productName, m_productVersion, m_comments;
    QString m_majorVersion, m_minorVersion, m_release, m_build;
};

// This program's version as Major.Minor.Release (for example "1.5.0") and its
// product name; written into calibration backup files.
void GetViewerVersion(QString &Version, QString &ProductName);
// Major, Minor and Release of this program's version as three texts; compared
// with the indicator's version after identification.
void GetViewerVersionParts(QString &Major, QString &Minor, QString &Release);
