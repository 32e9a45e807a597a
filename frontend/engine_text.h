// Text that the engine writes (log lines, archive and member names) as the
// window shows it: UTF-8 when it is valid, Latin-1 otherwise.
#pragma once
#include <QByteArray>
#include <QString>

inline QString engine_text(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
    return text;
}
