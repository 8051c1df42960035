/*
 * Records prompts as lines in a file instead of showing them, answering every box with no or
 * cancel. Each call opens the file in append mode, so the lines of successive boxes accumulate.
 * When the file cannot be opened, the line is lost silently.
 */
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
    // Reached only for a value outside the enumerators, which gives the line an empty kind.
    return {};
}

void FilePromptSink::write(const QString& kind, const QString& caption, const QString& text) const
{
    QFile file(m_path);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        QString line = kind + QLatin1Char('\t') + caption + QLatin1Char('\t') + text;
        // Escaping the line breaks keeps each box on a single line even when its text spans
        // several lines.
        line.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        file.write(line.toUtf8() + '\n');
    }
}

bool FilePromptSink::prompt(Kind kind, const QString& caption, const QString& text, bool)
{
    write(KindName(kind), caption, text);
    return false;
}

PromptSink::Answer FilePromptSink::promptYesNoCancel(const QString& caption, const QString& text)
{
    write(QStringLiteral("question-cancel"), caption, text);
    return Answer::Cancel;
}

FilePromptSink* FilePromptSink::FromEnvironment()
{
    const QString path = qEnvironmentVariable("KESTREL_PROMPT_LOG");
    return path.isEmpty() ? nullptr : new FilePromptSink(path);
}
