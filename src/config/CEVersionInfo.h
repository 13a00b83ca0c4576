// Version information of a program file: the ten standard strings of its
// version resource and the four parts of its file version.
//
// On Windows the resource is read from the file. Elsewhere programs carry no
// resource: the build compiles the same values into the program (generated
// header), and those are the information of the running program's own file.
#pragma once

#include <QString>

class TCEVersionInfo
{
public:
    // Text of every property that the file does not provide.
    static const QString NotAvailable; // "<info not available>"

    // Reads the running program's own file.
    TCEVersionInfo();
    explicit TCEVersionInfo(const QString &FileName);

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

    QString CompanyName() const { return FCompanyName; }
    QString FileDescription() const { return FFileDescription; }
    QString FileVersion() const { return FFileVersion; }
    QString Internalname() const { return FInternalname; }
    QString LegalCopyright() const { return FLegalCopyright; }
    QString LegalTradeMarks() const { return FLegalTradeMarks; }
    QString OriginalFilename() const { return FOriginalFilename; }
    QString ProductName() const { return FProductName; }
    QString ProductVersion() const { return FProductVersion; }
    QString Comments() const { return FComments; }
    QString MajorVersion() const { return FMajorVersion; }
    QString MinorVersion() const { return FMinorVersion; }
    QString Release() const { return FRelease; }
    QString Build() const { return FBuild; }

private:
    QString FCompanyName, FFileDescription, FFileVersion, FInternalname, FLegalCopyright,
        FLegalTradeMarks, FOriginalFilename, FProductName, FProductVersion, FComments;
    QString FMajorVersion, FMinorVersion, FRelease, FBuild;
};

// This program's version as Major.Minor.Release (for example "1.5.0") and its
// product name; written into calibration backup files.
void GetViewerVersion(QString &Version, QString &ProductName);
// Major, Minor and Release of this program's version as three texts; compared
// with the indicator's version after identification.
void GetViewerVersionParts(QString &Major, QString &Minor, QString &Release);
