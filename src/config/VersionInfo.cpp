/*
 * Fills a VersionInfo from a program file's version information and splits its file version into
 * four parts. On Windows, ReadResource reads the file's version resource through the Win32 version
 * API, using the first language and code page pair of its translation table. Elsewhere, only a
 * file that resolves to the running program gets the strings compiled in by BuiltInStrings. Either
 * way GetInfo ends in SetStrings or SetNotAvailable, so every property is set after construction.
 * GetViewerVersion and GetViewerVersionParts build a fresh VersionInfo of the running program on
 * each call.
 */
#include "config/VersionInfo.h"

#include "version_info.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QDir>
#include <qt_windows.h>
#include <vector>
#endif

const QString VersionInfo::NotAvailable = QStringLiteral("<info not available>");

namespace {

// Asked only while an application object exists; before that the name is empty, and GetInfo then
// finds no information.
QString RunningProgram()
{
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
bool ReadResource(const QString &FileName, VersionInfo::Strings &Out)
{
    const std::wstring name = QDir::toNativeSeparators(FileName).toStdWString();
    DWORD handle = 0;
    // A size of 0 means the file has no version resource or could not be read; handle is only an
    // output the call requires.
    const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(name.c_str(), 0, size, data.data()))
        return false;
    struct Translation { WORD Language; WORD CodePage; };
    Translation *table = nullptr;
    UINT tableLen = 0;
    // The table holds Language/CodePage pairs; fewer bytes than one pair means no usable entry,
    // and only the first pair is used.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&table), &tableLen)
        || tableLen < sizeof(Translation))
        return false;
    // Both numbers become four lowercase hex digits; Language 0x0409 and CodePage 0x04B0 give
    // "\StringFileInfo\040904b0\".
    const QString block = QStringLiteral("\\StringFileInfo\\%1%2\\")
                              .arg(table[0].Language, 4, 16, QLatin1Char('0'))
                              .arg(table[0].CodePage, 4, 16, QLatin1Char('0'));
    auto value = [&](const char *key) {
        const std::wstring path = (block + QLatin1String(key)).toStdWString();
        wchar_t *text = nullptr;
        UINT len = 0;
        if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void **>(&text), &len)
            || !text)
            return QString();
        // len counts the terminating null, so one character is dropped; a zero length gives an
        // empty string, as does a missing key.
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

VersionInfo::VersionInfo()
{
    GetInfo(RunningProgram());
}

VersionInfo::VersionInfo(const QString &FileName)
{
    GetInfo(FileName);
}

VersionInfo::Strings VersionInfo::BuiltInStrings()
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

void VersionInfo::GetInfo(const QString &FileName)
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
    // Canonical paths are compared so that a link or relative path to the program still matches; a
    // missing file or an unknown running program gives no information.
    if (!FileName.isEmpty() && !running.isEmpty() && file.exists()
        && file.canonicalFilePath() == QFileInfo(running).canonicalFilePath())
        SetStrings(BuiltInStrings());
    else
        SetNotAvailable();
#endif
}

void VersionInfo::SetStrings(const Strings &Values)
{
    m_companyName = Values.CompanyName;
    m_fileDescription = Values.FileDescription;
    m_fileVersion = Values.FileVersion;
    m_internalname = Values.InternalName;
    m_legalCopyright = Values.LegalCopyright;
    m_legalTradeMarks = Values.LegalTradeMarks;
    m_originalFilename = Values.OriginalFilename;
    m_productName = Values.ProductName;
    m_productVersion = Values.ProductVersion;
    m_comments = Values.Comments;

    // '.' is preferred over ','; a version with neither, such as "15" or an empty string, leaves
    // all four parts NotAvailable.
    QChar separator;
    if (m_fileVersion.contains(QLatin1Char('.')))
        separator = QLatin1Char('.');
    else if (m_fileVersion.contains(QLatin1Char(',')))
        separator = QLatin1Char(',');
    if (separator.isNull()) {
        m_majorVersion = m_minorVersion = m_release = m_build = NotAvailable;
        return;
    }
    QString rest = m_fileVersion;
    m_majorVersion = TakePart(rest, separator);
    m_minorVersion = TakePart(rest, separator);
    m_release = TakePart(rest, separator);
    m_build = rest;
}

void VersionInfo::SetNotAvailable()
{
    m_companyName = m_fileDescription = m_fileVersion = m_internalname = m_legalCopyright =
        m_legalTradeMarks = m_originalFilename = m_productName = m_productVersion = m_comments =
            NotAvailable;
    m_majorVersion = m_minorVersion = m_release = m_build = NotAvailable;
}

void GetViewerVersion(QString &Version, QString &ProductName)
{
    const VersionInfo info;
    // Without version information this reads NotAvailable three times, joined by dots.
    Version = info.MajorVersion() + QLatin1Char('.') + info.MinorVersion() + QLatin1Char('.')
              + info.Release();
    ProductName = info.ProductName();
}

void GetViewerVersionParts(QString &Major, QString &Minor, QString &Release)
{
    const VersionInfo info;
    Major = info.MajorVersion();
    Minor = info.MinorVersion();
    Release = info.Release();
}
