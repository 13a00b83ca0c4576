// Encoding of the settings model into set-command lines, driven by the field
// table: each line is its mnemonic, then fields 1 to the last it writes, comma
// separated, empty where the line form carries nothing.
#include "settings/IndicatorSettings.h"

#include "settings/SettingsLines.h"

#include <QString>

namespace {

QString UnsendableTextMessage(const SettingField &Field, int Line)
{
    QString where = QString::fromLatin1(Field.Mnemonic);
    if (Line >= 0)
        where += QString::number(Line);
    const QString name = *Field.Label ? QStringLiteral("%1 (%2)").arg(QLatin1String(Field.Label), where)
                                      : where;
    return QStringLiteral("Setting %1 cannot be sent: its text holds \";\" or a control character.")
        .arg(name);
}

} // namespace

bool EncodeSetLine(const IndicatorSettings &Model, const SettingLineForm &Form, QByteArray &Line,
                   QString *Error)
{
    Line = Form.Mnemonic;
    Line.reserve(64);
    auto next = Form.Fields.begin();
    for (int n = 1; n <= Form.LastSetField; ++n) {
        if (n > 1)
            Line.append(',');
        if (n == 1 && Form.Line >= 0) {
            Line.append(QByteArray::number(Form.Line));
            continue;
        }
        while (next != Form.Fields.end() && ((*next)->Field < n || !(*next)->Written()))
            ++next;
        if (next == Form.Fields.end() || (*next)->Field != n)
            continue; // an empty field
        const SettingField &f = **next;
        if (f.Text) {
            // A ";" would end the command and start another; a control
            // byte would frame or cut the line.
            const QByteArray &text = f.TextValue(Model, Form.Line);
            if (!IsSendableText(text)) {
                Line.clear();
                if (Error)
                    *Error = UnsendableTextMessage(f, Form.Line);
                return false;
            }
            Line.append('"').append(text).append('"');
        } else {
            // Booleans give 1 or 0 and have no offset.
            Line.append(QByteArray::number(f.Value(Model, Form.Line) + f.Offset));
        }
    }
    return true;
}

bool IndicatorSettings::BuildSetCommands(QByteArrayList &Lines, QString *Error) const
{
    Lines.clear();
    Lines.reserve(70);
    const bool hasSerialPorts = HasSerialPorts(OptionCode);
    for (const SettingLineForm &form : SetLineForms()) {
        if (form.ExtraPortsOnly && !hasSerialPorts)
            continue;
        QByteArray line;
        if (!EncodeSetLine(*this, form, line, Error)) {
            Lines.clear();
            return false;
        }
        Lines.append(line);
    }
    return true;
}
