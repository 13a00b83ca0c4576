/*
 * Fills a TCEVersionInfo from a program file. On Windows the ten strings come from the file's own
 * version resource. Elsewhere only the running program's file qualifies, and it gets the strings
 * compiled into the build. GetInfo picks the source, SetStrings stores the strings and splits
 * FileVersion into four parts, and SetNotAvailable fills all fourteen properties with
 * NotAvailable. GetViewerVersion and GetViewerVersionParts each build a fresh instance for the
 * running program.
 */
#include "config/CEVersionInfo.h"

#include "version_info.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QDir>
#include <qt_windows.h>
#include <vector>
#endif

const QString TCEVersionInfo::NotAvailable = QStringLiteral("<info not available>");

namespace {

QString RunningProgram()
{
    // applicationFilePath needs an application object; without one the name is empty, and
    // GetInfo's empty-name test then reports no information outside Windows.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// The text before the first Separator of Rest (all of it when there is none);
// Rest keeps what follows.
QString TakePart(QString &Rest, QChar Separator)
{
    const qsizetype at = Rest.indexOf(Separator);
    if (at < 0) {
        QString part = Rest;
        Rest.clear();
        return part;
    }
    QString part = Rest.left(at);
    Rest = Rest.mid(at + 1);
    return part;
}

#ifdef Q_OS_WIN
bool ReadResource(const QString &FileName, TCEVersionInfo::Strings &Out)
{
    const std::wstring name = QDir::toNativeSeparators(FileName).toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, data.data()))
        return false;
    struct Translation { WORD Language; WORD CodePage; };
    Translation *table = nullptr;
    UINT tableLen = 0;
    // Only the first language and code page pair is used; a table shorter than one pair counts as
    // no resource.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&table), &tableLen)
        || tableLen < sizeof(Translation))
        return false;
    // Both values appear as four lowercase hex digits, so Language 0x409 and CodePage 0x4B0 give
    // the block "\StringFileInfo\040904b0\".
    const QString block = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(table[0].Language, 4, 16, QLatin1Char('0'))
                              .arg(table[0].CodePage, 4, 16, QLatin1Char('0'));
    auto value = [&](const char *key) {
        const std::wstring path = (block + QLatin1String(key)).toStdWString();
        wchar_t *text = nullptr;
        UINT len = 0;
        // A missing key gives an empty text, not NotAvailable; one character fewer than len is
        // copied, leaving out the terminating null.
        if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void **>(&text), &len)
            || !text)
            return QString();
        return QString::fromWCharArray(text, len > 0 ? int(len) - 1 : 0);
    };
    Out.CompanyName = value("CompanyName");
    Out.FileDescription = value("FileDescription");
    Out.FileVersion = value("FileVersion");
    Out.InternalName = value("InternalName");
    Out.LegalCopyright = value("LegalCopyright");
    Out.LegalTradeMarks = value("LegalTradeMarks");
    Out.OriginalFilename = value("OriginalFilename");
    Out.ProductName = value("ProductName");
    Out.ProductVersion = value("ProductVersion");
    Out.Comments = value("Comments");
    return true;
}
#endif

} // namespace

TCEVersionInfo::TCEVersionInfo()
{
    GetInfo(RunningProgram());
}

TCEVersionInfo::TCEVersionInfo(const QString &FileName)
{
    GetInfo(FileName);
}

TCEVersionInfo::Strings TCEVersionInfo::BuiltInStrings()
{
    Strings s;
    s.CompanyName = QStringLiteral(Z810_COMPANY_NAME);
    s.FileDescription = QStringLiteral(Z810_FILE_DESCRIPTION);
    s.FileVersion = QStringLiteral(Z810_FILE_VERSION);
    s.InternalName = QStringLiteral(Z810_INTERNAL_NAME);
    s.LegalCopyright = QStringLiteral(Z810_COPYRIGHT);
    s.LegalTradeMarks = QStringLiteral(Z810_LEGAL_TRADEMARKS);
    s.OriginalFilename = QStringLiteral(Z810_ORIGINAL_FILENAME);
    s.ProductName = QStringLiteral(Z810_PRODUCT_NAME);
    s.ProductVersion = QStringLiteral(Z810_PRODUCT_VERSION);
    s.Comments = QStringLiteral(Z810_COMMENTS);
    return s;
}

void TCEVersionInfo::GetInfo(const QString &FileName)
{
#ifdef Q_OS_WIN
    Strings s;
    if (ReadResource(FileName, s))
        SetStrings(s);
    else
        SetNotAvailable();
#else
    // Only the running program carries the built-in information.
    const QString running = RunningProgram();
    const QFileInfo file(FileName);
    // canonicalFilePath is empty for a file that does not exist, so the exists test keeps a
    // missing FileName from matching through two empty paths; a link or relative name to the
    // program resolves to the same canonical path.
    if (!FileName.isEmpty() && !running.isEmpty() && file.exists()
        && file.canonicalFilePath() == QFileInfo(running).canonicalFilePath())
        SetStrings(BuiltInStrings());
    else
        SetNotAvailable();
#endif
}

void TCEVersionInfo::SetStrings(const Strings &Values)
{
    FCompanyName = Values.CompanyName;
    FFileDescription = Values.FileDescription;
    FFileVersion = Values.FileVersion;
    FInternalname = Values.InternalName;
    FLegalCopyright = Values.LegalCopyright;
    FLegalTradeMarks = Values.LegalTradeMarks;
    FOriginalFilename = Values.OriginalFilename;
    FProductName = Values.ProductName;
    FProductVersion = Values.ProductVersion;
    FComments = Values.Comments;

    // '.' wins when both separators occur; with neither, the four parts become NotAvailable while
    // FileVersion keeps its text.
    QChar separator;
    if (FFileVersion.contains(QLatin1Char('.')))
        separator = QLatin1Char('.');
    else if (FFileVersion.contains(QLatin1Char(',')))
        separator = QLatin1Char(',');
    if (separator.isNull()) {
        FMajorVersion = FMinorVersion = FRelease = FBuild = NotAvailable;
        return;
    }
    // "1.5" gives Major "1", Minor "5", and an empty Release and Build, not NotAvailable;
    // separators past the third stay in Build, so "1.2.3.4.5" gives Build "4.5".
    QString rest = FFileVersion;
    FMajorVersion = TakePart(rest, separator);
    FMinorVersion = TakePart(rest, separator);
    FRelease = TakePart(rest, separator);
    FBuild = rest;
}

void TCEVersionInfo::SetNotAvailable()
{
    FCompanyName = FFileDescription = FFileVersion = FInternalname = FLegalCopyright =
        FLegalTradeMarks = FOriginalFilename = FProductName = FProductVersion = FComments =
            NotAvailable;
    FMajorVersion = FMinorVersion = FRelease = FBuild = NotAvailable;
}

void GetViewerVersion(QString &Version, QString &ProductName)
{
    const TCEVersionInfo info;
    // Build is left out; a FileVersion without a separator yields NotAvailable three times, joined
    // by dots.
    Version = info.MajorVersion() + QLatin1Char('.') + info.MinorVersion() + QLatin1Char('.')
              + info.Release();
    ProductName = info.ProductName();
}

void GetViewerVersionParts(QString &Major, QString &Minor, QString &Release)
{
    const TCEVersionInfo info;
    Major = info.MajorVersion();
    Minor = info.MinorVersion();
    Release = info.Release();
}
