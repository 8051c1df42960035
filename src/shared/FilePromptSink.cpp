#include "FilePromptSink.h"

#include <QFile>

FilePromptSink::FilePromptSink(const QString& path) : m_path(path) {}

QString FilePromptSink::KindName(Kind kind)
{
    switch (kind) {
    case Kind::Info:
        return QStringLiteral("info");
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Warning:
        return QStringLiteral("warning");
    case Kind::Question:
        return QStringLiteral("question");
    case Kind::WarningQuestion:
        return QStringLiteral("warning-question");
    }
    return {};
}

bool FilePromptSink::prompt(Kind kind, const QString& caption, const QString& text, bool)
{
    QFile file(m_path);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        QString line = KindName(kind) + QLatin1Char('\t') + caption + QLatin1Char('\t') + text;
        line.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        file.write(line.toUtf8() + '\n');
    }
    return false;
}

FilePromptSink* FilePromptSink::FromEnvironment()
{
    const QString path = qEnvironmentVariable("KESTREL_PROMPT_LOG");
    return path.isEmpty() ? nullptr : new FilePromptSink(path);
}
