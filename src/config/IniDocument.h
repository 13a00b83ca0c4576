// A small INI document held in memory as the lines of its file.
//
// Sections ("[Name]") hold "Key=Value" lines. Section and key names are
// matched without regard to letter case; lines the program does not touch —
// comments, blank lines, unknown sections and keys — are kept as they are, in
// their order, so saving an unchanged document gives back the same bytes.
// Values are byte strings; the caller chooses their text encoding.
//
// A section that appears twice is one section: its keys are looked up in all
// of its parts, the first occurrence of a key wins, and a new key goes into
// the last part. Lines before the first section are kept but belong to no
// section.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <optional>

// INI files (the configuration, calibration backups) are a few KiB; a larger
// file is refused unread.
inline constexpr qint64 IniFileMaxBytes = 1024 * 1024;

class IniDocument
{
public:
    IniDocument() = default;

    // Replaces the document by the content of Text (CR LF, CR or LF line ends).
    void Parse(const QByteArray &Text);
    // The document as file bytes. Each line keeps the line end it was read
    // with, mixed ones included; new lines take the file's first line end
    // (CR LF for a new document).
    QByteArray ToBytes() const;
    void Clear();

    // Reads the file, a regular one of at most IniFileMaxBytes; on failure the
    // document is unchanged, false is returned and *Error (when given) names
    // the file and the reason.
    bool LoadFile(const QString &Path, QString *Error = nullptr);
    // Writes the document through a checked temporary file and a rename, so
    // a failed save (a full disk) leaves the old file whole.
    bool SaveFile(const QString &Path, QString *Error = nullptr) const;

    // Section names in order of first appearance, as written in the file.
    QByteArrayList Sections() const;
    // Key names of a section in file order (each once), as written.
    QByteArrayList Keys(const QByteArray &Section) const;
    bool HasSection(const QByteArray &Section) const;
    bool HasKey(const QByteArray &Section, const QByteArray &Key) const;

    // The value of a key, or nothing when the key is absent. Surrounding
    // blanks are not part of a value; a value written between double quotes
    // has them removed.
    std::optional<QByteArray> Value(const QByteArray &Section, const QByteArray &Key) const;
    QByteArray ReadString(const QByteArray &Section, const QByteArray &Key,
                          const QByteArray &Default = QByteArray()) const;
    // Decimal (optionally signed) or hexadecimal ("$1F", "0x1F") integer;
    // Default when absent or not a 32-bit number.
    int ReadInteger(const QByteArray &Section, const QByteArray &Key, int Default) const;
    // An integer, non-zero meaning true.
    bool ReadBool(const QByteArray &Section, const QByteArray &Key, bool Default) const;

    // Sets a key, replacing its line where it exists, else adding it at the end
    // of its section (the section is added at the end of the document when it
    // is new). Values that would not read back unchanged (leading or trailing
    // blanks, surrounding quotes) are written between double quotes. Line
    // breaks in a value cannot be stored and are replaced by spaces.
    void WriteString(const QByteArray &Section, const QByteArray &Key, const QByteArray &Value);
    void WriteInteger(const QByteArray &Section, const QByteArray &Key, int Value);
    // Written as "1" or "0".
    void WriteBool(const QByteArray &Section, const QByteArray &Key, bool Value);

    // Removes every line of the key; true when there was one.
    bool DeleteKey(const QByteArray &Section, const QByteArray &Key);
    // Removes every part of the section with its lines; true when there was one.
    bool EraseSection(const QByteArray &Section);

private:
    enum class Kind { Other, Section, Key };
    struct Line
    {
        QByteArray Raw;   // the line as in the file, without its line end
        Kind LineKind = Kind::Other;
        QByteArray Name;  // section or key name
        QByteArray Value; // key value, blanks and quotes removed
        QByteArray End;   // its line end as read; empty for a last line without one
    };

    static Line ParseLine(const QByteArray &Raw);
    // Index of the first line of the key, or -1.
    qsizetype FindKey(const QByteArray &Section, const QByteArray &Key) const;
    // Calls F(index) for every line inside a part of Section (headers excluded).
    template <typename F> void ForEachInSection(const QByteArray &Section, F f) const;

    QList<Line> Lines;
    QByteArray LineEnd = "\r\n"; // for new lines: the file's first line end
    bool Bom = false;          // a UTF-8 byte-order mark preceded the first line
};
